// The online asset dialog: the geodata catalogue, background music and sound
// effects as three tabs; and the search-and-import panel of the audio library,
// an island the online audio controller draws into the "onlineAudioLibrary" slot.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Icon } from '../../kit/icon';
import { useTranslate } from '../../kit/shell-context';
import { SurfaceSlot } from '../../kit/surface-slots';
import { usePanelOpen } from '../../kit/studio-provider';
import { formatSecondsLabel } from '../../model/numeric';
import { errorText } from '../../bridge/errorText';
import type { OnlineAudioCategory, OnlineAudioItem, OnlineAudioPage } from './onlineAudioController';
import { webAddress } from './previewAddress';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import './onlineAssets.css';

type Tab = 'spatial' | OnlineAudioCategory;

const TABS: { value: Tab; title: string; subtitle: string; icon: string }[] = [
  { value: 'spatial', title: '区划数据', subtitle: '边界与在线矢量', icon: 'asset-area' },
  { value: 'background-music', title: '背景音乐', subtitle: '配乐与氛围音乐', icon: 'music-library' },
  { value: 'sound-effect', title: '音效', subtitle: '环境声与动作声音', icon: 'sound-effect' },
];

export function OnlineAssetDialog() {
  const t = useTranslate();
  const open = usePanelOpen('onlineAssetModal');
  const [tab, setTab] = useState<Tab>('background-music');
  useEffect(() => {
    if (open) setTab('background-music');
  }, [open]);
  const choose = (value: Tab) => {
    setTab(value);
    if (value === 'spatial') window.dispatchEvent(new CustomEvent('vistaroam:online-spatial-open'));
    else window.dispatchEvent(new CustomEvent('vistaroam:online-audio-category', { detail: value }));
  };
  return (
    <DialogBackdrop panel="onlineAssetModal" open={open}>
      <section className="online-asset-modal glass" role="dialog" aria-modal="true" aria-labelledby="onlineAssetTitle">
        <header className="modal-head">
          <div>
            <h2 id="onlineAssetTitle">{t('onlineAudio')}</h2>
            <p className="online-asset-hint">{t('onlineAudioHint')}</p>
          </div>
          <button type="button" className="icon-action" data-close-panel="onlineAssetModal" title={t('close')} aria-label={t('close')}>
            ×
          </button>
        </header>
        <div className="online-asset-tabs" role="tablist">
          {TABS.map((entry) => (
            <button
              key={entry.value}
              type="button"
              role="tab"
              data-online-tab={entry.value}
              aria-selected={tab === entry.value}
              className={tab === entry.value ? 'is-active' : ''}
              onClick={() => choose(entry.value)}
            >
              <Icon name={entry.icon} />
              <span>
                <strong>{entry.title}</strong>
                <small>{entry.subtitle}</small>
              </span>
            </button>
          ))}
        </div>
        <div className="online-asset-body" hidden={tab !== 'spatial'}>
          <SurfaceSlot name="cloudResourceTree" className="cloud-resource-tree" />
        </div>
        <div className="online-asset-body" hidden={tab === 'spatial'}>
          <SurfaceSlot name="onlineAudioLibrary" className="online-audio-library" />
        </div>
      </section>
    </DialogBackdrop>
  );
}

export interface OnlineAudioPanelProps {
  category: OnlineAudioCategory;
  search(query: string, category: OnlineAudioCategory): Promise<OnlineAudioPage>;
  importHit(hit: OnlineAudioItem, addToTrack: boolean): Promise<unknown>;
  openSettings(): void;
}

const QUOTA_PATTERN = /(?:429|额度|rate limit|too many requests)/i;


export function OnlineAudioPanel({ category, search, importHit, openSettings }: OnlineAudioPanelProps) {
  const [query, setQuery] = useState('');
  const [items, setItems] = useState<OnlineAudioItem[]>([]);
  const [loading, setLoading] = useState(false);
  const [message, setMessage] = useState('');
  const [playing, setPlaying] = useState<string | null>(null);
  const [importing, setImporting] = useState<string | null>(null);
  const searchNumber = useRef(0);
  const audio = useRef<HTMLAudioElement | null>(null);

  const stopPreview = () => {
    audio.current?.pause();
    audio.current = null;
    setPlaying(null);
  };

  const runSearch = async (text: string) => {
    const own = ++searchNumber.current;
    setMessage('');
    stopPreview();
    setLoading(true);
    try {
      const page = await search(text, category);
      if (own !== searchNumber.current) return;
      setItems(page.items);
      if (page.items.length === 0) setMessage('没有找到匹配的开放授权音频，请换一个关键词。');
    } catch (error) {
      if (own !== searchNumber.current) return;
      setItems([]);
      setMessage(`在线素材加载失败：${errorText(error)}`);
    } finally {
      if (own === searchNumber.current) setLoading(false);
    }
  };

  useEffect(() => {
    void runSearch('');
    return stopPreview;
    // A new category searches again; the query box keeps its text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [category]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    event.stopPropagation();
    void runSearch(query);
  };

  const preview = (hit: OnlineAudioItem) => {
    if (playing === hit.id) return stopPreview();
    stopPreview();
    // The search already left out addresses that point into the user's network;
    // whatever else is no web address is never handed to an audio element.
    const url = webAddress(hit.audioUrl);
    if (!url) return;
    const element = new Audio(url);
    audio.current = element;
    setPlaying(hit.id);
    element.onended = () => audio.current === element && stopPreview();
    element.onerror = () => {
      if (audio.current !== element) return;
      stopPreview();
      setMessage('试听地址暂时不可用，可稍后重试或查看原始来源。');
    };
    element.play().catch(() => {
      if (audio.current !== element) return;
      stopPreview();
      setMessage('浏览器阻止了试听，请再次点击播放。');
    });
  };

  const runImport = async (hit: OnlineAudioItem, addToTrack: boolean) => {
    if (importing) return;
    setMessage('');
    setImporting(hit.id);
    try {
      await importHit(hit, addToTrack);
    } catch (error) {
      setMessage(`下载失败：${errorText(error)}`);
    } finally {
      setImporting(null);
    }
  };

  return (
    <div className="online-audio-panel">
      <form className="online-audio-search" onSubmit={submit}>
        <Icon name="search" />
        <input
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          placeholder={category === 'background-music' ? '搜索古风、史诗、纪录片、宁静……' : '搜索风声、水声、脚步、战场……'}
          aria-label="搜索在线音频"
        />
        <button type="submit" disabled={loading}>
          {loading ? '搜索中' : '搜索'}
        </button>
      </form>
      <p className="online-audio-licence">
        <span>来源：Openverse</span> <span className="online-audio-licence-detail">仅显示 CC0、公共领域和 CC BY；带“需署名”的素材会保存完整署名信息。</span>
      </p>
      {message && (
        <p className="online-audio-message" role="status">
          {message}
          {QUOTA_PATTERN.test(message) && (
            <button type="button" onClick={openSettings}>
              配置 Openverse
            </button>
          )}
        </p>
      )}
      <ul className={`online-audio-list${loading ? ' is-loading' : ''}`} aria-busy={loading}>
        {loading && items.length === 0
          ? Array.from({ length: 6 }, (_, index) => <li key={index} className="online-audio-placeholder" />)
          : items.map((hit) => {
              // Only web addresses become links; they open in the system browser.
              const link = webAddress(hit.licenseUrl) ?? webAddress(hit.landingUrl);
              const canPreview = Boolean(webAddress(hit.audioUrl));
              const isBy = hit.license.toLowerCase() === 'by';
              const licence = isBy ? 'CC BY · 需署名' : hit.license.toUpperCase();
              return (
                <li key={hit.id} className="online-audio-item" data-hit-id={hit.id}>
                  <button
                    type="button"
                    className="online-audio-preview"
                    title={playing === hit.id ? '停止试听' : '试听'}
                    aria-label={playing === hit.id ? '停止试听' : `试听 ${hit.title}`}
                    disabled={!canPreview}
                    onClick={() => preview(hit)}
                  >
                    <Icon name={playing === hit.id ? 'pause' : 'play'} />
                  </button>
                  <span className="online-audio-text">
                    <strong>{hit.title}</strong>
                    <small>{hit.creator || '未知作者'}</small>
                  </span>
                  <span className="online-audio-meta">
                    <span>{typeof hit.duration === 'number' ? formatSecondsLabel(hit.duration) : '--:--'}</span>
                    {link ? (
                      <a href={link} target="_blank" rel="noopener noreferrer" className={isBy ? 'is-by' : ''}>
                        {licence}
                      </a>
                    ) : (
                      <span className={isBy ? 'is-by' : ''}>{licence}</span>
                    )}
                  </span>
                  <button type="button" className="online-audio-download" title="下载到素材库" disabled={Boolean(importing)} onClick={() => void runImport(hit, false)}>
                    <Icon name="download" />
                  </button>
                  <button type="button" className="primary online-audio-add" disabled={Boolean(importing)} onClick={() => void runImport(hit, true)}>
                    {importing === hit.id ? '下载中' : '加入音轨'}
                  </button>
                </li>
              );
            })}
      </ul>
    </div>
  );
}
