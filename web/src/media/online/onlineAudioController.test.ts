import { describe, expect, it, vi } from 'vitest';
import type { FetchFunction } from '../account/cloudService';
import type { ProjectAsset } from '../../model/projectAsset';
import { fitMusicClips, onlineAudioController, translateAudioQuery, type OnlineAudioItem, type OnlineAudioPage } from './onlineAudioController';

const hit = (id: string, duration?: number): OnlineAudioItem => ({
  id,
  title: `Track ${id}`,
  audioUrl: `http://127.0.0.1:1/${id}.mp3`,
  license: 'by',
  category: 'background-music',
  ...(duration === undefined ? {} : { duration }),
});

function harness(
  pages: OnlineAudioPage[],
  { duration = 95, projectPath = '/tmp/p.vrproj' as string | null, backEnd = true, fetch = undefined as FetchFunction | undefined } = {},
) {
  const assets: ProjectAsset[] = [];
  const commands: { name: string; args: Record<string, unknown> | undefined }[] = [];
  const laid = vi.fn();
  let counter = 0;
  const controller = onlineAudioController({
    assets,
    createAssetId: () => `asset-${++counter}`,
    getCurrentProjectPath: () => projectPath,
    addAssetToAudio: vi.fn(),
    getTimelineDuration: () => duration,
    replaceBackgroundMusic: laid,
    markProjectChanged: vi.fn(),
    renderAssetLibrary: vi.fn(),
    setPanelOpen: vi.fn(),
    setStatus: vi.fn(),
    warmAudioWaveform: vi.fn(),
    readCredentials: async () => ({ clientId: 'id', clientSecret: 'secret' }),
    backEndServesPage: () => backEnd,
    fetch,
    renderPanel: vi.fn(),
    now: () => 1_000,
    invokeCommand: async <T,>(name: string, args?: Record<string, unknown>): Promise<T> => {
      commands.push({ name, args });
      const request = (args?.request ?? {}) as Record<string, unknown>;
      if (name === 'search_online_audio') return (pages[Number(request.page) - 1] ?? { resultCount: 0, pageCount: pages.length, page: 1, items: [] }) as T;
      return { path: `/tmp/assets/${String(request.providerId)}.mp3`, sizeLabel: '1 MB', fileName: `${String(request.fileName)}.mp3` } as T;
    },
  });
  return { controller, assets, commands, laid };
}

describe('online audio library', () => {
  it('translates keywords only for their own category, every occurrence, in table order', () => {
    expect(translateAudioQuery('古风', 'background-music')).toBe('traditional chinese instrumental');
    expect(translateAudioQuery('古风史诗 古风', 'background-music')).toBe('traditional chinese instrumentalepic cinematic traditional chinese instrumental');
    expect(translateAudioQuery('古风', 'sound-effect')).toBe('古风');
    expect(translateAudioQuery('雨声和雷声', 'sound-effect')).toBe('rain和thunder');
  });

  it('caches a search for five minutes and shares one in flight', async () => {
    const { controller, commands } = harness([{ resultCount: 1, pageCount: 1, page: 1, items: [hit('a', 40)] }]);
    await Promise.all([controller.search(' 古风 ', 'background-music'), controller.search('古风', 'background-music')]);
    await controller.search('古风', 'background-music');
    expect(commands).toHaveLength(1);
    expect(commands[0].args?.request).toMatchObject({ query: 'traditional chinese instrumental', page: 1, pageSize: 24, clientId: 'id' });
  });

  it('fits music to the project: repeats candidates, fades the ends, and ignores sub-second hits', async () => {
    const { controller, laid, assets, commands } = harness([{ resultCount: 3, pageCount: 1, page: 1, items: [hit('tiny', 0.2), hit('a', 40), hit('b', 30)] }]);
    const first = await controller.importFirstMatch('史诗', 'background-music');
    expect(first.onlineSource?.providerId).toBe('a');
    expect(commands.filter((command) => command.name === 'download_online_audio')).toHaveLength(2);
    expect(assets.map((asset) => asset.onlineSource?.providerId)).toEqual(['b', 'a']);
    const [clips] = laid.mock.calls[0];
    expect(clips).toEqual([
      { assetId: 'asset-1', start: 0, duration: 40, fadeIn: 2, fadeOut: 0, volume: 0.28 },
      { assetId: 'asset-2', start: 40, duration: 30, fadeIn: 0, fadeOut: 0, volume: 0.28 },
      { assetId: 'asset-1', start: 70, duration: 25, fadeIn: 0, fadeOut: 4, volume: 0.28 },
    ]);
  });

  it.each([
    ['a 3 s project and a 60 s piece', 3, [{ assetId: 'x', length: 60 }], [{ assetId: 'x', start: 0, duration: 3, fadeIn: 2, fadeOut: 3, volume: 0.28 }]],
    ['only a 0.01 s piece', 3600, [{ assetId: 'tiny', length: 0.01 }], []],
  ])('%s', (_what, duration, candidates, expected) => {
    expect(fitMusicClips(duration, candidates)).toEqual(expected);
  });

  it('reuses a hit already in the library without a download or a saved project', async () => {
    const { controller, assets, commands } = harness([{ resultCount: 1, pageCount: 1, page: 1, items: [hit('a', 40)] }], { projectPath: null });
    await expect(controller.importOnlineAudioItem(hit('a', 40), false)).rejects.toThrow('请先保存工程');
    assets.push({ id: 'asset-9', name: 'a.mp3', kind: 'audio', sizeLabel: '', importedAt: 'Openverse', onlineSource: { provider: 'openverse', providerId: 'a', category: '', creator: '', landingUrl: '', license: '', licenseUrl: '', attribution: '', retrievedAt: '' } });
    expect((await controller.importFirstMatch('x', 'sound-effect', false)).id).toBe('asset-9');
    expect(commands.map((command) => command.name)).toEqual(['search_online_audio']);
  });

  it('without the back end searches Openverse on the page origin and refuses to download', async () => {
    const requests: string[] = [];
    const fetch: FetchFunction = async (input, init) => {
      requests.push(`${init.method ?? 'GET'} ${input} ${new Headers(init.headers).get('authorization') ?? ''}`.trim());
      if (input.startsWith('/openverse-api/auth_tokens/')) return new Response(JSON.stringify({ access_token: 'tok', expires_in: 3600 }));
      return new Response(JSON.stringify({ result_count: 1, page_count: 1, results: [{ id: 'a', url: 'http://127.0.0.1:1/a.mp3', duration: 40_000 }] }));
    };
    const { controller, commands } = harness([], { backEnd: false, fetch });
    const page = await controller.search('', 'sound-effect');
    expect(requests).toEqual([
      'POST /openverse-api/auth_tokens/token/',
      'GET /openverse-api/audio/?q=nature+ambience&category=sound_effect&license=cc0%2Cpdm%2Cby&page=1&page_size=24 Bearer tok',
    ]);
    expect(page.items.map((item) => [item.id, item.duration, item.title])).toEqual([['a', 40, 'Untitled audio']]);
    await expect(controller.importOnlineAudioItem(page.items[0], false)).rejects.toThrow('在线素材下载需要在桌面客户端中使用');
    expect(commands).toEqual([]);
  });
});
