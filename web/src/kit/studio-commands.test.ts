import { afterEach, describe, expect, it, vi } from 'vitest';
import { STUDIO_COMMAND_NAMES, getStudioCommands, registerStudioCommands } from './studio-commands';
import type { StudioCommands } from './studio-commands';
import type { NarrationOptions } from './settings/narrationRequest';

const speechOptions: NarrationOptions = { provider: 'minimax', apiKey: '', endpoint: '', model: '', voice: 'v', speed: 1, volume: 1, pitch: 0 };

describe('studio command table', () => {
  const initial = getStudioCommands();
  afterEach(() => registerStudioCommands(initial));

  it('warns for every entry before registration and changes nothing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(STUDIO_COMMAND_NAMES).toHaveLength(38);
    expect(new Set(STUDIO_COMMAND_NAMES).size).toBe(38);
    getStudioCommands().setTheme('forest');
    expect(warn).toHaveBeenCalledWith('Studio command is not registered: setTheme');
    await expect(getStudioCommands().generateSubtitleNarration('clip-1', speechOptions)).resolves.toEqual({ generated: 0, failed: 0 });
    expect(warn).toHaveBeenLastCalledWith('Studio command is not registered: generateSubtitleNarration');
    for (const name of STUDIO_COMMAND_NAMES) expect(typeof getStudioCommands()[name], name).toBe('function');
  });

  it('replaces the whole table on registration; missing entries are gone, not defaulted', () => {
    const setTheme = vi.fn();
    registerStudioCommands({ setTheme } as unknown as StudioCommands);
    getStudioCommands().setTheme('volcanic');
    expect(setTheme).toHaveBeenCalledWith('volcanic');
    expect(getStudioCommands().setLanguage).toBeUndefined();
  });

  it('reaches the registered table from an entry taken before the registration', () => {
    // A full table stands for the defaults; the transport bar binds its
    // handlers from it in the shell's first render.
    const before = vi.fn();
    registerStudioCommands(Object.fromEntries(STUDIO_COMMAND_NAMES.map((name) => [name, before])) as unknown as StudioCommands);
    const early = getStudioCommands();
    const bound = early.setProjectDurationSeconds;
    const setProjectDurationSeconds = vi.fn();
    registerStudioCommands({ setProjectDurationSeconds } as unknown as StudioCommands);
    bound(24);
    early.setProjectDurationSeconds(25);
    expect(setProjectDurationSeconds.mock.calls).toEqual([[24], [25]]);
    expect(before).not.toHaveBeenCalled();
  });
});
