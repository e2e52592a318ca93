import { describe, expect, it } from 'vitest';
import { editingFixture, overlayClip } from '../testing/editingFixture';

function studio() {
  const fixture = editingFixture({ duration: 20 });
  fixture.lists.overlayTracks[0].clips.push(overlayClip('road', 0, 5));
  fixture.history.reset();
  return fixture;
}

const batch = [
  { id: 'clip_update', params: { clipId: 'road', name: 'Harbour road' } },
  { id: 'clip_move', params: { clipId: 'road', start: 2 } },
  { id: 'track_create', params: { kind: 'screen', name: 'Titles' } },
  { id: 'screen_add_clip', params: { type: 'text' } },
  { id: 'export_update_settings', params: { fps: 60 } },
];

describe('a batch over the edit history', () => {
  it('applies five commands as one undo step and undoes them together', async () => {
    const { registry, history, lists, ctx } = studio();
    const before = JSON.stringify({ lists, exportSettings: ctx.getExportSettings() });
    const result = await registry.executeBatch(batch, { label: 'Five edits' });
    expect(result).toMatchObject({ ok: true, message: 'Five edits' });
    expect(result.results.map((each) => each.ok)).toEqual([true, true, true, true, true]);
    expect(history.describe().undo).toEqual(['Five edits']);
    expect(lists.overlayTracks[0].clips[0]).toMatchObject({ name: 'Harbour road', start: 2 });
    expect(ctx.getExportSettings().fps).toBe(60);
    await history.undo();
    expect(JSON.stringify({ lists, exportSettings: ctx.getExportSettings() })).toBe(before);
    await history.redo();
    expect(lists.screenTracks.map((track) => track.name)).toContain('Titles');
  });

  it('rolls every change of a failing batch back and records nothing', async () => {
    const { registry, history, lists } = studio();
    const before = JSON.stringify(lists);
    const result = await registry.executeBatch([...batch.slice(0, 3), { id: 'clip_move', params: { clipId: 'nope', start: 0 } }, batch[4]]);
    expect(result).toMatchObject({ ok: false, code: 'clip_not_found', message: '片段不存在：nope', failedAt: 3 });
    expect(result.results).toHaveLength(4);
    expect(JSON.stringify(lists)).toBe(before);
    expect(history.describe().undo).toEqual([]);
  });
});
