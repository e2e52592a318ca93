import { describe, expect, it } from 'vitest';
import { editingCapabilities, selectAiCapabilities } from './capabilitySelection';
import { agentSystemPrompt, designSystemPrompt, systemPromptFor } from './systemPrompts';

describe('selectAiCapabilities', () => {
  it.each([
    ['做一个视频', null, ['project', 'production', 'asset', 'camera']],
    ['做一个视频', 'storyboard', ['project', 'production', 'asset', 'camera']],
    ['做一个视频', 'waiting-user', ['project', 'production', 'asset']],
    ['加上背景音乐', 'assets', ['project', 'production', 'asset', 'audio', 'timeline']],
    ['给它配音', null, ['project', 'production', 'asset', 'camera', 'subtitle', 'screen', 'audio', 'timeline']],
    // Lower-cased first: GeoJSON and BGM match; a capability already offered keeps its place.
    ['Import GeoJSON and add BGM', 'assets', ['project', 'production', 'asset', 'audio', 'timeline']],
    ['Add a VOICE-OVER, then EXPORT', 'assets', ['project', 'production', 'asset', 'subtitle', 'screen', 'audio', 'timeline', 'export']],
    ['画一条路线，然后下雪，换底图', 'assets', ['project', 'production', 'asset', 'overlay', 'effect', 'scene']],
    ['镜头推近', 'no-such-stage', ['project', 'production', 'camera']],
  ])('%s at stage %s', (request, stage, expected) => {
    expect(selectAiCapabilities(request, stage)).toEqual(expected);
  });

  it.each(['editing', 'review', 'complete', 'failed'])('offers every capability at stage %s whatever the request says', (stage) => {
    const offered = selectAiCapabilities('随便', stage);
    expect(offered).toEqual(['project', 'production', ...editingCapabilities]);
    expect(selectAiCapabilities('导入素材 export', stage)).toEqual([...offered, 'asset']);
  });
});

describe('system prompts', () => {
  it('joins the produce prompt of 18 lines and the design prompt of 7 with single line breaks', () => {
    for (const [prompt, lines] of [
      [agentSystemPrompt, 18],
      [designSystemPrompt, 7],
    ] as const) {
      const split = prompt.split('\n');
      expect(split).toHaveLength(lines);
      expect(split.every((line) => line.trim() === line && line.length > 0)).toBe(true);
    }
    expect(agentSystemPrompt.endsWith('不要要求用户手动应用。')).toBe(true);
    expect(systemPromptFor('design')).toBe(designSystemPrompt);
    expect(systemPromptFor('produce')).toBe(agentSystemPrompt);
  });
});
