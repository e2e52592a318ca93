import { describe, expect, it } from 'vitest';
import { createSettingsRestore, type SettingsRestoreDeps } from './settingsRestore';

function setup(failImagery = false) {
  const calls: string[] = [];
  const values: Record<string, unknown> = {};
  const deps: SettingsRestoreDeps<{ format: string }> = {
    setValues: (restored) => void Object.assign(values, restored),
    getActiveLanguage: () => 'zh-CN',
    setExportSettings: (settings) => void calls.push(`export:${settings.format}`),
    applyTheme: () => void calls.push('theme'),
    applyLanguage: () => void calls.push('language'),
    applyImagerySaturation: () => void calls.push('saturation'),
    applyMapStyle: () => void calls.push('mapStyle'),
    applyTerrainExaggeration: () => void calls.push('exaggeration'),
    applyAtmosphere: () => void calls.push('atmosphere'),
    renderAspectMenu: () => void calls.push('aspectMenu'),
    resizeSceneCanvas: () => void calls.push('resize'),
    setBaseImagerySource: async (id) => {
      if (failImagery) throw new Error('no imagery');
      calls.push(`imagery:${id}`);
    },
    setTerrainEnabled: async (on) => void calls.push(`terrain:${on}`),
    enablePlaceLabels: async (on) => void calls.push(`placeLabels:${on}`),
    enableVectorPlaceLabels: (on) => void calls.push(`vectorLabels:${on}`),
    applyVectorPlaceLabelLevels: (levels) => void calls.push(`levels:${JSON.stringify(levels)}`),
  };
  return { restore: createSettingsRestore(deps), calls, values };
}

describe('restoring project settings', () => {
  it('fills missing settings with their defaults and switches the sources last, in order', async () => {
    const { restore, calls, values } = setup();
    await restore({ baseProjectDuration: 20, activeCanvasAspectId: '9:16', theme: 'paper' }, { format: 'webm' });
    expect(values).toMatchObject({
      baseProjectDuration: 20,
      activeCanvasAspectId: '9:16',
      theme: 'paper',
      language: 'zh-CN',
      imagerySaturation: 1.15,
      mapStyle: 'default',
      terrainExaggeration: 1,
      vectorPlaceLabelSize: 1,
      atmosphereEnabled: true,
      vectorPlaceLabelsEnabled: false,
      placeLabelsSource: 'arcgis-boundaries-places',
      placeLabelsEnabled: false,
    });
    expect(calls).toEqual([
      'export:webm',
      'theme',
      'language',
      'saturation',
      'mapStyle',
      'exaggeration',
      'atmosphere',
      'aspectMenu',
      'resize',
      'imagery:arcgis-world-imagery',
      'terrain:false',
      'placeLabels:false',
      'vectorLabels:false',
    ]);
  });

  it('applies the label levels when the step holds them', async () => {
    const { restore, calls } = setup();
    await restore({ vectorPlaceLabelLevels: { city: false } }, { format: 'mp4' });
    expect(calls).toContain('levels:{"city":false}');
  });

  it('passes a failed source switch to its caller after the values are in place', async () => {
    const { restore, values } = setup(true);
    await expect(restore({ mapStyle: 'antique' }, { format: 'mp4' })).rejects.toThrow('no imagery');
    expect(values.mapStyle).toBe('antique');
  });
});
