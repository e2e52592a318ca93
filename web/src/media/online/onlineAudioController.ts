// The online audio library: the cached Openverse search (through the back end
// where it serves the page, the desktop shell or the test host; directly from
// the page's own origin where nothing does), importing a hit as a project
// asset, and fitting background music to the whole project.
// `search` and `importFirstMatch` are what the editor commands call.
import type { ProjectAsset, SavedAsset } from '../../model/projectAsset';
import { isRecord } from '../../json/records';
import type { FetchFunction } from '../account/cloudService';
import { previewAddress } from './previewAddress';

export type OnlineAudioCategory = 'background-music' | 'sound-effect';

export interface OnlineAudioItem {
  id: string;
  title: string;
  creator?: string;
  duration?: number;
  audioUrl: string;
  landingUrl?: string;
  license: string;
  licenseUrl?: string;
  attribution?: string;
  category: string;
}

export interface OnlineAudioPage {
  resultCount: number;
  pageCount: number;
  page: number;
  items: OnlineAudioItem[];
}

export interface OpenverseCredentialPair {
  clientId: string;
  clientSecret: string;
}

export interface FittedMusicClip {
  assetId: string;
  start: number;
  duration: number;
  fadeIn: number;
  fadeOut: number;
  volume: number;
}

export const BACKGROUND_MUSIC_TRACK = '背景音乐';
const CACHE_LIFETIME_MS = 300_000;
const PAGE_SIZE = 24;
const MUSIC_VOLUME = 0.28;
/** Shorter hits are never laid: a tiny clip must not fill a long project with thousands of copies. */
export const MIN_MUSIC_CANDIDATE_SECONDS = 1;

const MUSIC_KEYWORDS: [string, string][] = [
  ['古风', 'traditional chinese instrumental'],
  ['史诗', 'epic cinematic'],
  ['纪录片', 'documentary cinematic'],
  ['宁静', 'calm ambient'],
  ['神秘', 'mysterious ambient'],
  ['战争', 'war epic'],
  ['欢快', 'upbeat'],
  ['悲伤', 'sad cinematic'],
  ['紧张', 'tension cinematic'],
];
const EFFECT_KEYWORDS: [string, string][] = [
  ['风声', 'wind'],
  ['水声', 'water'],
  ['雨声', 'rain'],
  ['雷声', 'thunder'],
  ['脚步', 'footsteps'],
  ['战场', 'battle'],
  ['鸟鸣', 'birds'],
  ['人群', 'crowd'],
  ['城市', 'city ambience'],
  ['马蹄', 'horse gallop'],
  ['爆炸', 'explosion'],
  ['火焰', 'fire'],
];

export function translateAudioQuery(query: string, category: string): string {
  const table = category === 'background-music' ? MUSIC_KEYWORDS : EFFECT_KEYWORDS;
  return table.reduce((text, [keyword, english]) => text.split(keyword).join(english), query);
}

const roundTenth = (value: number) => Math.round(value * 10) / 10;
const shortestDecimal = (value: number) => String(Number(value.toFixed(6)));

/**
 * The clips that fill [0, D) with the candidates in turn: the first fades in, the
 * last fades out. Candidates without a usable length (under a second) are left out.
 */
export function fitMusicClips(
  duration: number,
  candidates: readonly { assetId: string; length: number }[],
): FittedMusicClip[] {
  const usable = candidates.filter((candidate) => Number.isFinite(candidate.length) && candidate.length >= MIN_MUSIC_CANDIDATE_SECONDS);
  if (usable.length === 0) return [];
  const clips: FittedMusicClip[] = [];
  let position = 0;
  for (let k = 0; position < duration - 0.001; k += 1) {
    const candidate = usable[k % usable.length];
    const length = Math.min(candidate.length, duration - position);
    clips.push({ assetId: candidate.assetId, start: position, duration: length, fadeIn: position === 0 ? Math.min(2, length) : 0, fadeOut: 0, volume: MUSIC_VOLUME });
    position += length;
  }
  const last = clips[clips.length - 1];
  last.fadeOut = Math.min(4, last.duration);
  return clips;
}

export interface OnlineAudioControllerDeps {
  assets: ProjectAsset[];
  createAssetId(): string;
  getCurrentProjectPath(): string | null;
  /** Adds an audio asset as a clip at the playhead. */
  addAssetToAudio(assetId: string): unknown;
  getTimelineDuration(): number;
  replaceBackgroundMusic(clips: FittedMusicClip[]): void;
  markProjectChanged(label?: string): void;
  renderAssetLibrary(): void;
  setPanelOpen(name: string, open: boolean): void;
  setStatus(text: string): void;
  /** Decodes the asset's waveform; the import waits for it. */
  warmAudioWaveform(asset: ProjectAsset): Promise<unknown> | unknown;
  /** The Openverse credentials, read afresh for every search and download. */
  readCredentials(): Promise<OpenverseCredentialPair>;
  invokeCommand<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  /** Whether the back end serves the page (its search and download commands are there). */
  backEndServesPage(): boolean;
  /** Draws the search panel for the category (the dialog's island). */
  renderPanel(category: OnlineAudioCategory): void;
  now?(): number;
  fetch?: FetchFunction;
}

interface DirectToken {
  clientId: string;
  token: string;
  expiresAt: number;
}

const textOr = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/** Openverse's reply as a page of hits (the direct search of a page without the back end). */
export function readOpenverseReply(reply: unknown, category: string, askedPage: number): OnlineAudioPage {
  const body = isRecord(reply) ? reply : {};
  const items: OnlineAudioItem[] = [];
  for (const result of Array.isArray(body.results) ? body.results : []) {
    if (!isRecord(result) || typeof result.url !== 'string' || !result.url || typeof result.id !== 'string') continue;
    const item: OnlineAudioItem = {
      id: result.id,
      title: typeof result.title === 'string' && result.title.trim() ? result.title : 'Untitled audio',
      // Played as the hit's preview: an address the guard refuses leaves the hit without one.
      audioUrl: previewAddress(result.url) ?? '',
      license: textOr(result.license) ?? 'unknown',
      category,
    };
    const duration = Number(result.duration);
    if (result.duration !== null && result.duration !== undefined && Number.isFinite(duration)) item.duration = duration / 1000;
    const optional: [keyof OnlineAudioItem, unknown][] = [
      ['creator', result.creator],
      ['landingUrl', result.foreign_landing_url],
      ['licenseUrl', result.license_url],
      ['attribution', result.attribution],
    ];
    for (const [field, value] of optional) if (typeof value === 'string') Object.assign(item, { [field]: value });
    items.push(item);
  }
  const count = (value: unknown) => (Number.isFinite(Number(value)) ? Number(value) : 0);
  const page = Number(body.page);
  return { resultCount: count(body.result_count), pageCount: count(body.page_count), page: Number.isFinite(page) && body.page !== null ? page : askedPage, items };
}

export function onlineAudioController(deps: OnlineAudioControllerDeps) {
  const now = deps.now ?? Date.now;
  const cache = new Map<string, { expiresAt: number; result: OnlineAudioPage }>();
  const inFlight = new Map<string, Promise<OnlineAudioPage>>();
  let directToken: DirectToken | null = null;
  let category: OnlineAudioCategory = 'background-music';
  const doFetch: FetchFunction = deps.fetch ?? ((input, init) => fetch(input, init));

  async function directOpenverseToken(credentials: OpenverseCredentialPair): Promise<string | null> {
    if (!credentials.clientId || !credentials.clientSecret) return null;
    if (directToken && directToken.clientId === credentials.clientId && directToken.expiresAt > now() + 60_000) return directToken.token;
    const body = new URLSearchParams({ grant_type: 'client_credentials', client_id: credentials.clientId, client_secret: credentials.clientSecret });
    const response = await doFetch('/openverse-api/auth_tokens/token/', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: body.toString(),
    });
    if (!response.ok) throw new Error(`Openverse authentication failed (${response.status})`);
    const reply: unknown = await response.json().catch(() => ({}));
    const token = isRecord(reply) ? reply.access_token : undefined;
    if (typeof token !== 'string' || !token) throw new Error('Openverse authentication did not return an access token');
    const given = isRecord(reply) ? Number(reply.expires_in) : NaN;
    const expiresIn = Number.isFinite(given) && given !== 0 ? given : 36_000;
    directToken = { clientId: credentials.clientId, token, expiresAt: now() + Math.max(300, expiresIn) * 1000 };
    return token;
  }

  async function searchOpenverseDirect(query: string, searchCategory: string, page: number, credentials: OpenverseCredentialPair): Promise<OnlineAudioPage> {
    const params = new URLSearchParams();
    params.set('q', query || (searchCategory === 'background-music' ? 'cinematic documentary' : 'nature ambience'));
    params.set('category', searchCategory === 'background-music' ? 'music' : 'sound_effect');
    params.set('license', 'cc0,pdm,by');
    params.set('page', String(page));
    params.set('page_size', String(PAGE_SIZE));
    const token = await directOpenverseToken(credentials);
    const response = await doFetch(`/openverse-api/audio/?${params.toString()}`, {
      headers: token ? { Authorization: `Bearer ${token}` } : {},
      signal: AbortSignal.timeout(20_000),
    });
    if (!response.ok) throw new Error(`Openverse ${response.status}`);
    return readOpenverseReply(await response.json(), searchCategory, page);
  }

  async function search(query: string, searchCategory: string, page = 1): Promise<OnlineAudioPage> {
    const translated = translateAudioQuery(query.trim(), searchCategory);
    const credentials = await deps.readCredentials();
    const key = `${searchCategory}:${page}:${translated}:${credentials.clientId}`;
    const cached = cache.get(key);
    if (cached && cached.expiresAt > now()) return cached.result;
    const running = inFlight.get(key);
    if (running) return running;
    const task = (async () => {
      if (!deps.backEndServesPage()) return searchOpenverseDirect(translated, searchCategory, page, credentials);
      return deps.invokeCommand<OnlineAudioPage>('search_online_audio', {
        request: { query: translated, category: searchCategory, page, pageSize: PAGE_SIZE, clientId: credentials.clientId, clientSecret: credentials.clientSecret },
      });
    })();
    inFlight.set(key, task);
    try {
      const result = await task;
      cache.set(key, { expiresAt: now() + CACHE_LIFETIME_MS, result });
      return result;
    } finally {
      inFlight.delete(key);
    }
  }

  const findImported = (providerId: string) =>
    deps.assets.find((asset) => asset.onlineSource?.provider === 'openverse' && asset.onlineSource.providerId === providerId);

  async function importOnlineAudioItem(hit: OnlineAudioItem, addToTrack: boolean): Promise<ProjectAsset> {
    const existing = findImported(hit.id);
    if (existing) {
      if (addToTrack) deps.addAssetToAudio(existing.id);
      deps.setStatus(addToTrack ? `已将 ${existing.name} 加入音轨` : `${existing.name} 已在素材库中`);
      return existing;
    }
    const projectPath = deps.getCurrentProjectPath();
    if (!projectPath) throw new Error('请先保存工程，再下载在线素材');
    if (!deps.backEndServesPage()) throw new Error('在线素材下载需要在桌面客户端中使用');
    deps.setStatus(`正在下载：${hit.title}`);
    const credentials = await deps.readCredentials();
    const download = await deps.invokeCommand<SavedAsset & { fileName: string }>('download_online_audio', {
      request: {
        projectPath,
        provider: 'openverse',
        providerId: hit.id,
        category: hit.category,
        fileName: hit.title,
        clientId: credentials.clientId,
        clientSecret: credentials.clientSecret,
      },
    });
    const asset: ProjectAsset = {
      id: deps.createAssetId(),
      name: download.fileName,
      kind: 'audio',
      sizeLabel: download.sizeLabel,
      importedAt: 'Openverse',
      sourcePath: download.path,
      onlineSource: {
        provider: 'openverse',
        providerId: hit.id,
        category: hit.category,
        creator: hit.creator ?? '',
        landingUrl: hit.landingUrl ?? '',
        license: hit.license,
        licenseUrl: hit.licenseUrl ?? '',
        attribution: hit.attribution ?? '',
        retrievedAt: new Date(now()).toISOString(),
      },
    };
    if (typeof hit.duration === 'number' && Number.isFinite(hit.duration)) asset.duration = roundTenth(hit.duration);
    deps.assets.unshift(asset);
    deps.renderAssetLibrary();
    await Promise.resolve(deps.warmAudioWaveform(asset)).catch(() => undefined);
    if (addToTrack) deps.addAssetToAudio(asset.id);
    deps.markProjectChanged(`Imported online audio ${asset.name}`);
    deps.setStatus(addToTrack ? `已下载并加入音轨：${asset.name}` : `已下载到素材库：${asset.name}`);
    return asset;
  }

  async function fitBackgroundMusic(query: string, providerId?: string): Promise<ProjectAsset> {
    const total = deps.getTimelineDuration();
    if (!(total > 0)) throw new Error('工程时长无效，无法铺设背景音乐');
    const candidates: OnlineAudioItem[] = [];
    const sum = () => candidates.reduce((acc, hit) => acc + (hit.duration ?? 0), 0);
    for (let page = 1; page <= 4 && sum() < total; page += 1) {
      const result = await search(query, 'background-music', page);
      for (const hit of result.items) {
        const long = typeof hit.duration === 'number' && hit.duration >= MIN_MUSIC_CANDIDATE_SECONDS;
        if (long && !candidates.some((known) => known.id === hit.id)) candidates.push(hit);
      }
      if (page >= result.pageCount) break;
    }
    if (providerId) {
      const index = candidates.findIndex((hit) => hit.id === providerId);
      if (index > 0) candidates.unshift(...candidates.splice(index, 1));
    }
    if (candidates.length === 0) throw new Error(`没有找到可用的在线背景音乐：${query}`);
    // Candidates are imported in order until they cover the project; the clips
    // then repeat them from the first.
    const laid: { asset: ProjectAsset; assetId: string; length: number }[] = [];
    let covered = 0;
    for (const hit of candidates) {
      if (covered >= total - 0.001) break;
      const asset = await importOnlineAudioItem(hit, false);
      const length = asset.duration ?? hit.duration ?? 0;
      if (!(length > 0)) throw new Error(`背景音乐时长无效：${asset.name}`);
      laid.push({ asset, assetId: asset.id, length });
      covered += length;
    }
    const clips = fitMusicClips(total, laid);
    if (clips.length === 0) throw new Error(`没有找到可用的在线背景音乐：${query}`);
    deps.replaceBackgroundMusic(clips);
    deps.markProjectChanged(`Fitted ${clips.length} background music clips to ${shortestDecimal(total)}s`);
    deps.setStatus(`背景音乐已铺满并裁切到工程时长：${total.toFixed(1)} 秒`);
    return laid.find((entry) => entry.assetId === clips[0].assetId)?.asset ?? laid[0].asset;
  }

  async function importFirstMatch(query: string, searchCategory: string, addToTrack = true, providerId?: string): Promise<ProjectAsset> {
    if (searchCategory === 'background-music' && addToTrack) return fitBackgroundMusic(query, providerId);
    const result = await search(query, searchCategory, 1);
    const hit = providerId ? result.items.find((item) => item.id === providerId) : result.items[0];
    if (!hit) throw new Error(searchCategory === 'background-music' ? `没有找到在线背景音乐：${query}` : `没有找到在线音效：${query}`);
    return importOnlineAudioItem(hit, addToTrack);
  }

  return {
    search,
    importFirstMatch,
    importOnlineAudioItem,
    fitBackgroundMusic,
    openDialog() {
      category = 'background-music';
      deps.renderPanel(category);
      deps.setPanelOpen('onlineAssetModal', true);
    },
    showCategory(next: OnlineAudioCategory) {
      category = next;
      deps.renderPanel(category);
    },
    getCategory: () => category,
  };
}

export type OnlineAudioController = ReturnType<typeof onlineAudioController>;
