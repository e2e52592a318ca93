import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OnlineAudioPanel } from './OnlineAssetDialog';
import { readOpenverseReply, type OnlineAudioItem } from './onlineAudioController';
import { previewAddress, webAddress } from './previewAddress';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('preview addresses', () => {
  it('plays web addresses of outside hosts and nothing that points into the machine or its network', () => {
    const played = ['https://cdn.example.org/a.mp3', 'http://8.8.8.8/a.ogg', 'http://172.32.0.1/a', 'http://0x08.1/x', 'http://[2001:db8::1]/a'];
    const refused = [
      '',
      'file:///etc/passwd',
      'javascript:alert(1)',
      'data:audio/wav;base64,AAAA',
      'blob:https://x/1',
      '/relative.mp3',
      'http://localhost:631/',
      'http://Sub.LocalHost./a',
      'http://169.254.169.254/latest/meta-data/',
      'http://127.0.0.1:8080/a',
      'http://2130706433/a', // 127.0.0.1 as one number
      'http://0x7f.1/a',
      'http://10.0.0.1/a',
      'http://172.16.5.4/a',
      'http://192.168.1.1/a',
      'http://100.64.0.1/a',
      'http://0.1.2.3/a',
      'http://198.18.0.1/a',
      'http://240.0.0.1/a',
      'http://255.255.255.255/a',
      'http://224.0.0.1/a',
      'http://[::1]:631/',
      'http://[::]/a',
      'http://[::ffff:127.0.0.1]/a',
      'http://[::127.0.0.1]/a',
      'http://[::ffff:0:10.0.0.1]/a',
      'http://[64:ff9b::a00:1]/a',
      'http://[64:ff9b:1::1]/a',
      'http://[fd00::1]/a',
      'http://[fe80::1]/a',
      'http://[fec0::1]/a',
      'http://[ff02::1]/a',
    ];
    for (const url of played) expect(previewAddress(url), url).toBe(url);
    for (const url of refused) expect(previewAddress(url), url).toBeUndefined();
    expect(previewAddress('http://[64:ff9b::808:808]/a')).toBe('http://[64:ff9b::808:808]/a'); // 8.8.8.8 behind NAT64
    expect(webAddress('http://127.0.0.1:1/a.mp3')).toBe('http://127.0.0.1:1/a.mp3');
    expect(webAddress('javascript:alert(1)')).toBeUndefined();
  });

  it('keeps a hit of the direct search whose file address is refused, without a preview', () => {
    const page = readOpenverseReply(
      { results: [{ id: 'a', url: 'http://169.254.169.254/x' }, { id: 'b', url: 'https://cdn.example/b.mp3' }] },
      'sound-effect',
      1,
    );
    expect(page.items.map((item) => [item.id, item.audioUrl])).toEqual([
      ['a', ''],
      ['b', 'https://cdn.example/b.mp3'],
    ]);
  });
});

describe('the search panel preview', () => {
  const hosts: HTMLElement[] = [];
  afterEach(() => {
    for (const host of hosts.splice(0)) host.remove();
    vi.unstubAllGlobals();
  });

  const hit = (id: string, audioUrl: string): OnlineAudioItem => ({ id, title: `Hit ${id}`, audioUrl, license: 'cc0', category: 'sound-effect' });

  it('never hands a missing or non-web address to an audio element', async () => {
    const made: string[] = [];
    class FakeAudio {
      onended: (() => void) | null = null;
      onerror: (() => void) | null = null;
      constructor(url: string) {
        made.push(url);
      }
      play() {
        return Promise.resolve();
      }
      pause() {}
    }
    vi.stubGlobal('Audio', FakeAudio);
    const items = [hit('none', ''), hit('script', 'javascript:alert(1)'), hit('file', 'file:///etc/passwd'), hit('web', 'https://cdn.example/w.mp3')];
    const host = document.createElement('div');
    document.body.append(host);
    hosts.push(host);
    const root = createRoot(host);
    await act(async () => {
      root.render(
        <OnlineAudioPanel
          category="sound-effect"
          search={async () => ({ resultCount: items.length, pageCount: 1, page: 1, items })}
          importHit={async () => undefined}
          openSettings={() => undefined}
        />,
      );
    });
    const button = (id: string) => host.querySelector<HTMLButtonElement>(`[data-hit-id="${id}"] .online-audio-preview`)!;
    for (const id of ['none', 'script', 'file']) {
      expect(button(id).disabled, id).toBe(true);
      await act(async () => button(id).click());
    }
    expect(made).toEqual([]);
    expect(button('web').disabled).toBe(false);
    await act(async () => button('web').click());
    expect(made).toEqual(['https://cdn.example/w.mp3']);
    expect(button('web').getAttribute('aria-label')).toBe('停止试听');
    act(() => root.unmount());
  });
});
