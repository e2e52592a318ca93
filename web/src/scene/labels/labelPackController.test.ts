import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getNextSequence } from '../../model/project/projectDocument';
import { labelPackController, type LabelPackControllerDeps } from './labelPackController';
import { LABEL_LEVELS_KEY, LABEL_PACKS_KEY, LABEL_RENDER_VERSION, LABEL_RENDER_VERSION_KEY, type LabelPack } from './labelPacks';

const TSV = (name: string, id = '1') => `${id}\t${name}\t\t\t10\t20\tP\tPPL\t\t\t\t\t\t\t500000`;

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    values,
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    removeItem: (key: string) => void values.delete(key),
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const pack = (fields: Partial<LabelPack>): LabelPack => ({
  id: 'label-pack-1',
  name: 'a.txt',
  path: '/packs/a.txt',
  sizeLabel: '1 KB',
  count: 1,
  enabled: true,
  source: 'GeoNames',
  license: 'CC BY 4.0',
  ...fields,
});

function setUp(stored: Record<string, string> = {}, files: Record<string, string> = {}) {
  document.body.innerHTML = `
    <b id="labelPackSummary">0</b><b id="labelPackModalSummary">0</b>
    <div id="labelLevelFilter"><input type="checkbox" data-label-level="district"><input type="checkbox" data-label-level="city"></div>
    <div id="sources"></div><div id="installed"></div>`;
  const storage = memoryStorage({ [LABEL_RENDER_VERSION_KEY]: LABEL_RENDER_VERSION, ...stored });
  const calls: [string, unknown][] = [];
  const answers = new Map<string, (args: Record<string, unknown> | undefined) => Promise<unknown>>();
  answers.set('read_text_file', async (args) => {
    const text = files[String(args?.path)];
    if (text === undefined) throw 'No such file or directory (os error 2)';
    return text;
  });
  const deps: LabelPackControllerDeps = {
    t: (key) => `<${key}>`,
    getNextSequence,
    markProjectChanged: vi.fn(),
    setStatus: vi.fn(),
    refreshVectorPlaceLabels: vi.fn(),
    invalidateRuntime: vi.fn(),
    invoke: (name, args) => {
      calls.push([name, args]);
      const answer = answers.get(name);
      return answer ? answer(args) : Promise.reject(new Error(`no ${name}`));
    },
    storage,
    getSurfaceSlot: (name) => document.getElementById(name === 'labelPackSourceList' ? 'sources' : 'installed'),
    doc: document,
    formatNumber: (value) => value.toLocaleString('en-US'),
    logError: vi.fn(),
  };
  return { controller: labelPackController(deps), deps, storage, calls, answers };
}

const storedPacks = (storage: ReturnType<typeof memoryStorage>) => JSON.parse(storage.getItem(LABEL_PACKS_KEY) ?? 'null') as LabelPack[];
/** An event as the manager's listeners see it, aimed at one element. */
function eventOn(target: Element | null): Event {
  const event = new Event('change');
  Object.defineProperty(event, 'target', { value: target });
  return event;
}
const text = (selector: string) => document.querySelector(selector)?.textContent;

beforeEach(() => {
  document.body.innerHTML = '';
});

describe('restore and reload', () => {
  it('reads enabled packs, marks unreadable ones missing and leaves disabled ones unread', async () => {
    const { controller, storage, calls, deps } = setUp(
      {
        [LABEL_PACKS_KEY]: JSON.stringify([
          pack({ id: 'label-pack-1', path: '/a.txt', count: 5 }),
          pack({ id: 'label-pack-4', name: 'gone.txt', path: '/gone.txt', count: 9 }),
          pack({ id: 'label-pack-geonames-cities15000', path: '/off.txt', enabled: false, count: 3 }),
        ]),
        [LABEL_LEVELS_KEY]: JSON.stringify({ district: true }),
      },
      { '/a.txt': [TSV('Alpha'), TSV('Beta', '2')].join('\n') },
    );
    await controller.restore();
    expect(calls.map(([name, args]) => [name, args])).toEqual([
      ['read_text_file', { path: '/a.txt' }],
      ['read_text_file', { path: '/gone.txt' }],
    ]);
    expect(controller.getEnabledFeatures().map((feature) => feature.name)).toEqual(['Alpha', 'Beta']);
    expect(storedPacks(storage).map((stored) => [stored.id, stored.count, stored.failed])).toEqual([
      ['label-pack-1', 2, false],
      ['label-pack-4', 0, true],
      ['label-pack-geonames-cities15000', 3, undefined],
    ]);
    expect(controller.getLevels().district).toBe(true);
    expect(deps.refreshVectorPlaceLabels).toHaveBeenCalled();
    expect(text('#labelPackSummary')).toBe('2 / 2');
    expect(document.querySelector<HTMLInputElement>('[data-label-level="district"]')?.checked).toBe(true);
    const missing = document.querySelectorAll('.label-pack-item')[1];
    expect(missing.classList.contains('is-missing')).toBe(true);
    expect(missing.querySelector('.label-pack-meta small')?.textContent).toBe('GeoNames / CC BY 4.0 / 0 / 1 KB / <labelPackMissing>');
  });

  it('starts empty when the stored list is unreadable, and writes the render version when it differs', async () => {
    const { controller, storage, deps } = setUp({ [LABEL_PACKS_KEY]: '{"not": "a list"}', [LABEL_RENDER_VERSION_KEY]: 'old' });
    await controller.restore();
    expect(controller.getPacks()).toEqual([]);
    expect(deps.logError).toHaveBeenCalledWith('Global label packs restore failed', expect.anything());
    expect(deps.invalidateRuntime).toHaveBeenCalled();
    expect(storage.getItem(LABEL_RENDER_VERSION_KEY)).toBe(LABEL_RENDER_VERSION);
    expect(text('#installed')).toBe('<noLabelPacks>');
  });
});

describe('local import', () => {
  it('adds the file as the next local pack, with its source and licence', async () => {
    const { controller, answers, deps, storage } = setUp({ [LABEL_PACKS_KEY]: JSON.stringify([pack({ id: 'label-pack-3', enabled: false })]) });
    await controller.restore();
    answers.set('pick_label_pack_file', async () => ({ fileName: 'cities15000.txt', path: '/p/cities15000.txt', sizeLabel: '2 KB', sourceText: TSV('Gamma') }));
    await controller.importLocal();
    const added = controller.getPacks()[1];
    expect(added).toMatchObject({ id: 'label-pack-4', name: 'cities15000.txt', count: 1, enabled: true, source: 'GeoNames', license: 'CC BY 4.0' });
    expect(storedPacks(storage)).toHaveLength(2);
    expect(deps.markProjectChanged).toHaveBeenCalledWith('Imported label pack cities15000.txt');
    expect(deps.setStatus).toHaveBeenLastCalledWith('<labelPackImported>: 1');
    expect(controller.getEnabledFeatures().map((feature) => feature.name)).toEqual(['Gamma']);
  });

  it('does nothing when cancelled and reports failures cut to 80 characters', async () => {
    const { controller, answers, deps } = setUp();
    await controller.restore();
    answers.set('pick_label_pack_file', async () => null);
    await controller.importLocal();
    expect(controller.getPacks()).toEqual([]);
    expect(deps.setStatus).not.toHaveBeenCalled();
    answers.set('pick_label_pack_file', async () => ({ fileName: 'bad.json', path: '/bad.json', sizeLabel: '1 B', sourceText: '[{' }));
    await controller.importLocal();
    answers.set('pick_label_pack_file', async () => Promise.reject('x'.repeat(200)));
    await controller.importLocal();
    expect(controller.getPacks()).toEqual([]);
    expect(vi.mocked(deps.setStatus).mock.calls.map(([status]) => status)).toEqual([
      expect.stringMatching(/^<labelPackFailed>: .+JSON/),
      `<labelPackFailed>: ${'x'.repeat(80)}`,
    ]);
  });
});

describe('presets', () => {
  it('shows a failed download on its card and lets it be retried into one record', async () => {
    const { controller, answers, deps } = setUp();
    await controller.restore();
    answers.set('download_label_pack_preset', () => Promise.reject('Failed to extract label pack: the archive has no member cities15000.txt'));
    controller.syncManager();
    const button = () => document.querySelector<HTMLButtonElement>('[data-label-source-install="geonames-cities15000"]')!;
    controller.handleClick(eventOn(button()));
    await vi.waitFor(() => expect(button().textContent).toBe('<retryLabelPack>'));
    expect(button().closest('.label-source-card')?.classList.contains('has-error')).toBe(true);
    expect(text('.label-source-error')).toBe('Failed to extract label pack: the archive has no member cities15000.txt');
    expect(deps.setStatus).toHaveBeenLastCalledWith('<labelPackDownloadFailed>: Failed to extract label pack: the archive has no member cities15000.txt');

    const download = deferred<unknown>();
    answers.set('download_label_pack_preset', () => download.promise);
    controller.handleClick(eventOn(button()));
    expect(button().textContent).toBe('<installingLabelPack>');
    expect(button().disabled).toBe(true);
    // A second start while installing is refused.
    controller.handleClick(eventOn(button()));
    download.resolve({ fileName: 'cities15000.txt', path: '/data/cities15000.txt', sizeLabel: '3 MB', sourceText: TSV('Delta') });
    await vi.waitFor(() => expect(button().textContent).toBe('<installedLabelPack>'));
    expect(controller.getPacks()).toEqual([
      expect.objectContaining({ id: 'label-pack-geonames-cities15000', name: 'GeoNames 15K', source: 'GeoNames', count: 1, failed: false }),
    ]);
    expect(deps.markProjectChanged).toHaveBeenCalledWith('<labelPackInstalled>: GeoNames 15K');
  });
});

describe('switching, removing and levels', () => {
  it('keeps a pack removed when its read finishes late', async () => {
    const { controller, answers, storage } = setUp({ [LABEL_PACKS_KEY]: JSON.stringify([pack({ id: 'label-pack-1', path: '/slow.txt' })]) });
    const read = deferred<unknown>();
    answers.set('read_text_file', () => read.promise);
    const restoring = controller.restore();
    controller.syncManager();
    controller.handleClick(eventOn(document.querySelector('[data-label-pack-remove="label-pack-1"]')));
    read.resolve(TSV('Late'));
    await restoring;
    expect(controller.getPacks()).toEqual([]);
    expect(storedPacks(storage)).toEqual([]);
    expect(controller.getEnabledFeatures()).toEqual([]);
  });

  it('keeps features of a disabled pack and does not read them again', async () => {
    const { controller, calls, deps } = setUp({ [LABEL_PACKS_KEY]: JSON.stringify([pack({ path: '/a.txt' })]) }, { '/a.txt': TSV('Alpha') });
    await controller.restore();
    const box = () => document.querySelector<HTMLInputElement>('[data-label-pack-enabled="label-pack-1"]')!;
    box().checked = false;
    controller.handleChange(eventOn(box()));
    expect(controller.getEnabledFeatures()).toEqual([]);
    expect(deps.markProjectChanged).toHaveBeenLastCalledWith('Disabled label pack a.txt');
    box().checked = true;
    controller.handleChange(eventOn(box()));
    expect(controller.getEnabledFeatures().map((feature) => feature.name)).toEqual(['Alpha']);
    expect(calls.filter(([name]) => name === 'read_text_file')).toHaveLength(1);
  });

  it('stores a level switch and refreshes the labels', async () => {
    const { controller, storage, deps } = setUp();
    await controller.restore();
    const box = document.querySelector<HTMLInputElement>('[data-label-level="city"]')!;
    box.checked = false;
    controller.handleChange(eventOn(box));
    expect(JSON.parse(storage.getItem(LABEL_LEVELS_KEY)!).city).toBe(false);
    expect(controller.getLevels().city).toBe(false);
    expect(deps.markProjectChanged).toHaveBeenLastCalledWith('Vector label levels changed');
  });
});

describe('packs of older project documents', () => {
  it('move into the device list with their levels, so a later save loses nothing', async () => {
    const { controller, storage } = setUp({ [LABEL_PACKS_KEY]: JSON.stringify([pack({ id: 'label-pack-1', path: '/a.txt' })]) }, { '/a.txt': TSV('A'), '/b.txt': TSV('B') });
    await controller.restore();
    await controller.migrateProjectPacksToGlobal({
      vectorPlaceLabelPacks: [pack({ id: 'label-pack-1', path: '/other.txt' }), pack({ id: 'label-pack-7', path: '/a.txt' }), pack({ id: 'label-pack-2', name: 'b.txt', path: '/b.txt' })],
      settings: { vectorPlaceLabelLevels: { district: true } },
    });
    expect(storedPacks(storage).map((stored) => stored.id)).toEqual(['label-pack-1', 'label-pack-2']);
    expect(JSON.parse(storage.getItem(LABEL_LEVELS_KEY)!).district).toBe(true);
    expect(controller.getEnabledFeatures().map((feature) => feature.name)).toEqual(['A', 'B']);
    controller.refreshSequence();
    expect(await controller.migrateProjectPacksToGlobal({})).toBeUndefined();
  });
});
