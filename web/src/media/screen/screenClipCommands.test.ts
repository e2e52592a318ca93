import { describe, expect, it } from 'vitest';
import { screenClipCommands, type ScreenClipCommandDeps } from './screenClipCommands';
import { defaultScreenTransforms, type ScreenClip } from '../../model/screen/screenElements';

function setup(baseDuration = 10) {
  const log: string[] = [];
  const clip: ScreenClip = { id: 'screen-clip-1', trackId: 't', name: 'Title', type: 'text', visible: true, start: 0, duration: 5, transform: defaultScreenTransforms.text() };
  let duration = baseDuration;
  const track = { id: 't', name: 'Screen', visible: true, locked: false, clips: [clip] };
  const deps: ScreenClipCommandDeps = {
    screenTracks: [track],
    setSelectedItem: (item) => log.push(`select ${item.type} ${item.id}`),
    renderTimeline: () => log.push('timeline'),
    renderInspector: () => log.push('inspector'),
    syncScreenTracks: () => log.push('sync'),
    markProjectChanged: (label) => log.push(`changed ${label}`),
    getBaseDuration: () => duration,
    applyProjectDurationSeconds: (seconds) => {
      duration = seconds;
      log.push(`duration ${seconds}`);
    },
    addSubtitleClips: (cues) => log.push(`add ${cues.length}`),
  };
  return { commands: screenClipCommands(deps), clip, log };
}

describe('screen clip commands', () => {
  it('selects a clip and redraws the timeline and the inspector', () => {
    const { commands, log } = setup();
    commands.selectScreenClip('screen-clip-1');
    expect(log).toEqual(['select screen-clip screen-clip-1', 'timeline', 'inspector']);
  });

  it('records a gesture once, at its commit, and ignores an unknown id', () => {
    const { commands, clip, log } = setup();
    commands.updateScreenClipTransform('screen-clip-1', { x: 0.2 });
    commands.updateScreenClipTransform('screen-clip-1', { x: 0.3, y: 0.1 });
    expect(log).toEqual(['sync', 'sync']);
    commands.updateScreenClipTransform('screen-clip-1', { x: 0.3, y: 0.1 }, true);
    expect(log.slice(2)).toEqual(['sync', 'inspector', 'changed Moved Title']);
    expect(clip.transform).toMatchObject({ x: 0.3, y: 0.1, width: defaultScreenTransforms.text().width });
    commands.updateScreenClipTransform('nope', { x: 1 }, true);
    expect(log).toHaveLength(5);
  });

  it.each([
    ['lengthens the project to the last cue end rounded up', 12.34, ['duration 12.4', 'add 2']],
    ['keeps a longer project', 8, ['add 2']],
    ['does not round an exact tenth further up', 12.3, ['duration 12.3', 'add 2']],
  ])('%s', (_name, lastEnd, expected) => {
    const { commands, log } = setup(10);
    commands.importSubtitleCues([
      { start: lastEnd - 1, duration: 1, text: 'last' },
      { start: 0, duration: 1, text: 'first' },
    ]);
    expect(log).toEqual(expected);
  });
});
