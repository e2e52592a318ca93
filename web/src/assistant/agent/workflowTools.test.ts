import { describe, expect, it } from 'vitest';
import type { EditorCapability } from '../registry/editorCommand';
import { filterWorkflowTools, requiresProductionWorkflow, turnTools } from './workflowTools';

describe('production workflow requirement', () => {
  it.each([
    ['帮我做一个完整地理视频', undefined, true],
    ['做一段30秒的完整地理视频', undefined, true],
    ['从零开始', undefined, true],
    ['把字幕改成红色', undefined, false],
    ['把字幕改成红色', { stage: 'assets' }, true],
    ['做一个完整地理视频', { stage: 'complete' }, false],
  ])('%s with production %j -> %s', (request, production, expected) => {
    expect(requiresProductionWorkflow(production, request)).toBe(expected);
  });
});

const COMMANDS: Record<string, { capability: EditorCapability; mutatesProject: boolean }> = {
  project_inspect: { capability: 'project', mutatesProject: false },
  production_define_brief: { capability: 'production', mutatesProject: true },
  production_define_storyboard: { capability: 'production', mutatesProject: true },
  production_build_narration: { capability: 'production', mutatesProject: true },
  production_set_asset_manifest: { capability: 'production', mutatesProject: true },
  production_compile_storyboard: { capability: 'production', mutatesProject: true },
  production_add_background_music: { capability: 'production', mutatesProject: true },
  production_review_project: { capability: 'production', mutatesProject: true },
  production_set_stage: { capability: 'production', mutatesProject: true },
  asset_delete: { capability: 'asset', mutatesProject: true },
  camera_create_shot: { capability: 'camera', mutatesProject: true },
  clip_move: { capability: 'timeline', mutatesProject: true },
  subtitle_update: { capability: 'subtitle', mutatesProject: true },
  finish: { capability: 'production', mutatesProject: false },
};
const tools = Object.keys(COMMANDS).map((name) => ({ type: 'function' as const, function: { name } }));
const offered = (production: unknown) =>
  filterWorkflowTools(tools, production, (id) => (COMMANDS[id] ? { id, ...COMMANDS[id] } : undefined)).map((tool) => tool.function.name);

describe('tools of a workflow turn', () => {
  it.each([
    ['no production', undefined, ['project_inspect', 'production_define_brief']],
    ['brief', { stage: 'storyboard', brief: {} }, ['project_inspect', 'production_define_brief', 'production_define_storyboard']],
    [
      'storyboard',
      { stage: 'storyboard', brief: {}, storyboard: {} },
      ['project_inspect', 'production_define_brief', 'production_define_storyboard', 'production_build_narration'],
    ],
    [
      'narration, waiting for the user',
      { stage: 'waiting-user', brief: {}, storyboard: {}, narrationRevision: 'n', assetManifest: [] },
      ['project_inspect', 'production_define_brief', 'production_set_asset_manifest', 'asset_delete'],
    ],
    [
      'narration and a manifest',
      { stage: 'editing', brief: {}, storyboard: {}, narrationRevision: 'n', assetManifest: [] },
      ['project_inspect', 'production_define_brief', 'production_set_asset_manifest', 'production_compile_storyboard', 'asset_delete'],
    ],
    [
      'visuals',
      { stage: 'editing', brief: {}, storyboard: {}, narrationRevision: 'n', assetManifest: [], visualRevision: 'v' },
      ['project_inspect', 'production_add_background_music', 'camera_create_shot'],
    ],
    [
      'music',
      { stage: 'review', brief: {}, storyboard: {}, narrationRevision: 'n', assetManifest: [], visualRevision: 'v', musicRevision: 'm' },
      [
        'project_inspect',
        'production_define_brief',
        'production_set_asset_manifest',
        'production_compile_storyboard',
        'production_add_background_music',
        'production_review_project',
        'asset_delete',
        'camera_create_shot',
      ],
    ],
  ])('%s', (_name, production, expected) => {
    expect(offered(production)).toEqual(expected);
  });

  it('offers finish only for a complete production', () => {
    expect(offered({ stage: 'complete', brief: {}, storyboard: {}, narrationRevision: 'n', visualRevision: 'v', musicRevision: 'm' })).toContain('finish');
  });

  it('builds each turn from the capabilities chosen for the request and stage, filtering only a workflow run', () => {
    const asked: [string, string | undefined][] = [];
    const build = turnTools({
      createAiTools: (capabilities: readonly string[]) => tools.filter((tool) => capabilities.includes(COMMANDS[tool.function.name].capability)),
      selectAiCapabilities: (request, stage) => {
        asked.push([request, stage]);
        return ['timeline', 'production'];
      },
      getProduction: () => ({ stage: 'brief' }),
      getCommand: (id) => ({ id, ...COMMANDS[id] }),
    });
    expect(build('移动片段', false).map((tool) => tool.function.name)).toContain('clip_move');
    expect(build('移动片段', true).map((tool) => tool.function.name)).toEqual(['production_define_brief']);
    expect(asked).toEqual([
      ['移动片段', 'brief'],
      ['移动片段', 'brief'],
    ]);
  });
});
