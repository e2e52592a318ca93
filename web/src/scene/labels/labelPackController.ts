// Label packs of this device: restoring and persisting the list and the level
// switches, reading enabled packs, importing a local file, installing a
// preset through the back end, switching and removing packs, moving packs of
// older project documents into the device's list, and drawing the manager.
import { errorText } from '../../bridge/errorText';
import type { InvokeCommand } from '../../model/project/projectCommands';
import type { KeyValueStorage } from '../../model/project/projectTypes';
import { detectLabelPackSource, labelPackLicense, parseLabelPack } from './labelPackFormats';
import {
  isPresetInstalled,
  LABEL_LEVELS_KEY,
  LABEL_PACK_ID_PREFIX,
  LABEL_PACKS_KEY,
  LABEL_RENDER_VERSION,
  LABEL_RENDER_VERSION_KEY,
  labelPackPresets,
  labelPackSummary,
  packsToMigrate,
  presetPackId,
  readStoredLevels,
  readStoredPacks,
  type LabelPack,
  type TextAssetFile,
} from './labelPacks';
import { defaultLabelLevels, isLabelLevel, mergeLabelLevels, type LabelFeature, type LabelLevels } from './placeLabelCatalogue';

export interface LabelPackControllerDeps {
  t(key: string): string;
  getNextSequence(ids: Iterable<unknown>, prefix: string): number;
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
  /** The forced refresh of the vector place labels. */
  refreshVectorPlaceLabels(): void;
  invalidateRuntime(): void;
  invoke: InvokeCommand;
  storage: KeyValueStorage;
  /** The element drawn into: the source list and the installed list. */
  getSurfaceSlot(name: string): Element | null;
  doc: Document;
  formatNumber?(value: number): string;
  logError?(context: string, error: unknown): void;
}

const SOURCE_SLOT = 'labelPackSourceList';
const INSTALLED_SLOT = 'installedLabelPackList';

function isTextAssetFile(value: unknown): value is TextAssetFile {
  if (typeof value !== 'object' || value === null) return false;
  const file = value as Record<string, unknown>;
  return typeof file.fileName === 'string' && typeof file.path === 'string' && typeof file.sourceText === 'string';
}

function asTextAssetFile(value: unknown, command: string): TextAssetFile {
  if (!isTextAssetFile(value)) throw new Error(`${command} answered without a file`);
  return { ...value, sizeLabel: typeof value.sizeLabel === 'string' ? value.sizeLabel : '' };
}

export function labelPackController(deps: LabelPackControllerDeps) {
  const { t, doc } = deps;
  const logError = deps.logError ?? ((context: string, error: unknown) => console.error(context, error));
  const formatNumber = deps.formatNumber ?? ((value: number) => value.toLocaleString());
  let packs: LabelPack[] = [];
  const loaded = new Map<string, LabelFeature[]>();
  const installing = new Set<string>();
  const presetErrors = new Map<string, string>();
  let levels: LabelLevels = defaultLabelLevels();
  let nextLocal = 1;
  let enabledFeatures: LabelFeature[] | null = null;

  /** Any change to the list, a pack's switch or its features. */
  function changed(): void {
    enabledFeatures = null;
  }

  function refreshSequence(): void {
    nextLocal = Math.max(1, deps.getNextSequence(packs.map((pack) => pack.id), LABEL_PACK_ID_PREFIX));
  }

  function persist(): void {
    deps.storage.setItem(LABEL_PACKS_KEY, JSON.stringify(packs));
    deps.storage.setItem(LABEL_LEVELS_KEY, JSON.stringify(levels));
  }

  function storeFeatures(pack: LabelPack, features: LabelFeature[]): void {
    loaded.set(pack.id, features);
    pack.count = features.length;
    pack.failed = false;
    changed();
  }

  // ---- Drawing ----

  function element<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, content?: string): HTMLElementTagNameMap[K] {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (content !== undefined) node.textContent = content;
    return node;
  }

  function icon(name: string): SVGSVGElement {
    const svg = doc.createElementNS('http://www.w3.org/2000/svg', 'svg');
    svg.setAttribute('aria-hidden', 'true');
    const use = doc.createElementNS('http://www.w3.org/2000/svg', 'use');
    use.setAttribute('href', `#${name}`);
    svg.append(use);
    return svg;
  }

  function renderSourceList(): void {
    const slot = deps.getSurfaceSlot(SOURCE_SLOT);
    if (!slot) return;
    slot.replaceChildren(
      ...labelPackPresets.map((preset) => {
        const installed = isPresetInstalled(packs, preset.id);
        const busy = installing.has(preset.id);
        const error = presetErrors.get(preset.id);
        const card = element('article', 'label-source-card');
        card.classList.toggle('is-installed', installed);
        card.classList.toggle('has-error', Boolean(error));
        const body = element('div', 'label-source-body');
        body.append(element('b', undefined, preset.name), element('small', undefined, [preset.provider, preset.license, preset.size].join(' / ')));
        if (error) body.append(element('small', 'label-source-error', error));
        const button = element('button', 'secondary compact');
        button.type = 'button';
        button.dataset.labelSourceInstall = preset.id;
        button.disabled = busy || installed;
        button.textContent = t(busy ? 'installingLabelPack' : installed ? 'installedLabelPack' : error ? 'retryLabelPack' : 'installLabelPack');
        card.append(body, button);
        return card;
      }),
    );
  }

  function renderInstalledList(): void {
    const slot = deps.getSurfaceSlot(INSTALLED_SLOT);
    if (!slot) return;
    if (packs.length === 0) {
      slot.replaceChildren(element('div', 'label-pack-empty', t('noLabelPacks')));
      return;
    }
    slot.replaceChildren(
      ...packs.map((pack) => {
        const item = element('article', 'label-pack-item');
        item.classList.toggle('is-missing', Boolean(pack.failed));
        const toggle = element('label', 'label-pack-toggle');
        const box = element('input', 'toggle-input');
        box.type = 'checkbox';
        box.dataset.labelPackEnabled = pack.id;
        box.checked = pack.enabled;
        box.setAttribute('aria-label', pack.name);
        const knob = element('span', 'toggle-switch');
        knob.setAttribute('aria-hidden', 'true');
        toggle.append(box, knob);
        const meta = element('div', 'label-pack-meta');
        meta.title = pack.path;
        const parts = [pack.source || 'Custom', pack.license, formatNumber(pack.count), pack.sizeLabel].filter(Boolean);
        const detail = parts.join(' / ') + (pack.failed ? ` / ${t('labelPackMissing')}` : '');
        meta.append(element('b', undefined, pack.name), element('small', undefined, detail));
        const remove = element('button', 'label-pack-remove icon-action');
        remove.type = 'button';
        remove.dataset.labelPackRemove = pack.id;
        remove.title = t('removeLabelPack');
        remove.setAttribute('aria-label', t('removeLabelPack'));
        remove.append(icon('icon-trash'));
        item.append(toggle, meta, remove);
        return item;
      }),
    );
  }

  function syncManager(): void {
    const summary = labelPackSummary(packs, formatNumber);
    for (const id of ['labelPackSummary', 'labelPackModalSummary']) {
      const target = doc.getElementById(id);
      if (target) target.textContent = summary;
    }
    for (const box of doc.querySelectorAll<HTMLInputElement>('input[data-label-level]')) {
      const level = box.dataset.labelLevel;
      if (isLabelLevel(level)) box.checked = levels[level] !== false;
    }
    renderSourceList();
    renderInstalledList();
  }

  // ---- Reading ----

  async function readPack(pack: LabelPack): Promise<void> {
    try {
      const text = await deps.invoke('read_text_file', { path: pack.path });
      if (typeof text !== 'string') throw new Error('read_text_file answered without text');
      const features = parseLabelPack(pack.name, text);
      if (!packs.includes(pack)) return;
      storeFeatures(pack, features);
    } catch (error) {
      logError('Failed to reload label pack', error);
      if (!packs.includes(pack)) return;
      loaded.delete(pack.id);
      pack.count = 0;
      pack.failed = true;
      changed();
    }
  }

  async function reload(): Promise<void> {
    await Promise.all(packs.filter((pack) => pack.enabled).map(readPack));
    persist();
    syncManager();
    deps.refreshVectorPlaceLabels();
  }

  async function restore(): Promise<void> {
    loaded.clear();
    changed();
    try {
      packs = readStoredPacks(deps.storage.getItem(LABEL_PACKS_KEY));
    } catch (error) {
      logError('Global label packs restore failed', error);
      packs = [];
    }
    refreshSequence();
    levels = readStoredLevels(deps.storage.getItem(LABEL_LEVELS_KEY));
    if (deps.storage.getItem(LABEL_RENDER_VERSION_KEY) !== LABEL_RENDER_VERSION) {
      loaded.clear();
      changed();
      deps.invalidateRuntime();
      deps.storage.setItem(LABEL_RENDER_VERSION_KEY, LABEL_RENDER_VERSION);
    }
    await reload();
  }

  /** After any change of the list or of a pack: the labels and the manager follow. */
  function afterListChange(): void {
    deps.invalidateRuntime();
    persist();
    syncManager();
    deps.refreshVectorPlaceLabels();
  }

  // ---- Importing and installing ----

  async function importLocal(): Promise<void> {
    try {
      const answer = await deps.invoke('pick_label_pack_file');
      if (answer === null || answer === undefined) return;
      const file = asTextAssetFile(answer, 'pick_label_pack_file');
      const features = parseLabelPack(file.fileName, file.sourceText);
      const pack: LabelPack = {
        id: `${LABEL_PACK_ID_PREFIX}-${nextLocal}`,
        name: file.fileName,
        path: file.path,
        sizeLabel: file.sizeLabel,
        count: features.length,
        enabled: true,
        source: detectLabelPackSource(file.fileName, file.sourceText),
        license: labelPackLicense(file.fileName, file.sourceText),
      };
      nextLocal += 1;
      packs.push(pack);
      storeFeatures(pack, features);
      afterListChange();
      deps.markProjectChanged(`Imported label pack ${pack.name}`);
      deps.setStatus(`${t('labelPackImported')}: ${features.length}`);
    } catch (error) {
      logError('Label pack import failed', error);
      deps.setStatus(`${t('labelPackFailed')}: ${errorText(error, 80)}`);
    }
  }

  async function installPreset(presetId: string): Promise<void> {
    const preset = labelPackPresets.find((candidate) => candidate.id === presetId);
    if (!preset || installing.has(presetId)) return;
    installing.add(presetId);
    presetErrors.delete(presetId);
    renderSourceList();
    deps.setStatus(`${t('installingLabelPack')}: ${preset.name}`);
    try {
      const file = asTextAssetFile(await deps.invoke('download_label_pack_preset', { presetId }), 'download_label_pack_preset');
      const features = parseLabelPack(file.fileName, file.sourceText);
      const id = presetPackId(presetId);
      const fields = {
        name: preset.name,
        path: file.path,
        sizeLabel: file.sizeLabel,
        count: features.length,
        enabled: true,
        source: preset.provider,
        license: preset.license,
        failed: false,
      };
      let pack = packs.find((candidate) => candidate.path === file.path || candidate.id === id);
      if (pack) {
        Object.assign(pack, fields);
      } else {
        pack = { id, ...fields };
        packs.push(pack);
        refreshSequence();
      }
      storeFeatures(pack, features);
      presetErrors.delete(presetId);
      afterListChange();
      deps.markProjectChanged(`${t('labelPackInstalled')}: ${preset.name}`);
    } catch (error) {
      logError('Label pack download failed', error);
      const text = errorText(error, 120) || t('labelPackDownloadFailed');
      presetErrors.set(presetId, text);
      syncManager();
      deps.setStatus(`${t('labelPackDownloadFailed')}: ${text}`);
    } finally {
      installing.delete(presetId);
      syncManager();
    }
  }

  function removePack(id: string): void {
    const pack = packs.find((candidate) => candidate.id === id);
    if (!pack) return;
    packs = packs.filter((candidate) => candidate !== pack);
    loaded.delete(id);
    changed();
    afterListChange();
    deps.markProjectChanged(`Removed label pack ${pack.name}`);
  }

  // ---- Events of the manager ----

  function handleClick(event: Event): void {
    const target = event.target instanceof Element ? event.target : null;
    const install = target?.closest<HTMLElement>('[data-label-source-install]');
    if (install?.dataset.labelSourceInstall) {
      void installPreset(install.dataset.labelSourceInstall);
      return;
    }
    const remove = target?.closest<HTMLElement>('[data-label-pack-remove]');
    if (remove?.dataset.labelPackRemove) removePack(remove.dataset.labelPackRemove);
  }

  function handleChange(event: Event): void {
    const target = event.target;
    if (!(target instanceof HTMLInputElement)) return;
    const level = target.dataset.labelLevel;
    if (isLabelLevel(level)) {
      levels = { ...levels, [level]: target.checked };
      deps.invalidateRuntime();
      persist();
      deps.refreshVectorPlaceLabels();
      deps.markProjectChanged('Vector label levels changed');
      return;
    }
    const packId = target.dataset.labelPackEnabled;
    if (packId === undefined) return;
    const pack = packs.find((candidate) => candidate.id === packId);
    if (!pack) return;
    pack.enabled = target.checked;
    changed();
    deps.invalidateRuntime();
    persist();
    syncManager();
    if (pack.enabled && !loaded.has(pack.id) && !pack.failed) void reload();
    deps.refreshVectorPlaceLabels();
    deps.markProjectChanged(`${pack.enabled ? 'Enabled' : 'Disabled'} label pack ${pack.name}`);
  }

  // ---- Older project documents ----

  function migrateProjectPacksToGlobal(document: Record<string, unknown>): Promise<void> | undefined {
    const added = packsToMigrate(packs, document.vectorPlaceLabelPacks);
    packs.push(...added);
    const settings = document.settings;
    const storedLevels =
      typeof settings === 'object' && settings !== null ? (settings as Record<string, unknown>).vectorPlaceLabelLevels : undefined;
    let levelsChanged = false;
    if (storedLevels !== undefined && storedLevels !== null) {
      const merged = mergeLabelLevels(storedLevels, levels);
      levelsChanged = JSON.stringify(merged) !== JSON.stringify(levels);
      levels = merged;
    }
    if (added.length === 0 && !levelsChanged) return undefined;
    changed();
    persist();
    return reload();
  }

  function getEnabledFeatures(): LabelFeature[] {
    enabledFeatures ??= packs.filter((pack) => pack.enabled).flatMap((pack) => loaded.get(pack.id) ?? []);
    return enabledFeatures;
  }

  /** Puts back stored level switches (undo and redo of a level change). */
  function setLevels(stored: unknown): void {
    levels = mergeLabelLevels(stored);
    deps.invalidateRuntime();
    persist();
    syncManager();
    deps.refreshVectorPlaceLabels();
  }

  return {
    restore,
    reload,
    setLevels,
    importLocal,
    handleClick,
    handleChange,
    migrateProjectPacksToGlobal,
    getEnabledFeatures,
    getLevels: (): LabelLevels => levels,
    getPacks: (): readonly LabelPack[] => packs,
    syncManager,
    refreshSequence,
    resetSequence: refreshSequence,
  };
}

export type LabelPackController = ReturnType<typeof labelPackController>;
