// The settings drawer: appearance, globe data and scene options, the audio
// library's and speech services' credentials, and the camera motion controls.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { SwitchRow } from "../project/SwitchRow";
import { Icon } from "../../kit/icon";
import { useTranslate } from "../../kit/shell-context";
import type { StudioState } from "../../kit/store";
import { getStudioCommands } from "../../kit/studio-commands";
import { usePanelOpen, useStudioSelector } from "../../kit/studio-provider";
import { SurfaceSlot } from "../../kit/surface-slots";
import { LANGUAGE_OPTIONS, THEME_OPTIONS } from "../../model/project/projectSettingsValues";
import { openverseCredentialsStore, ttsSettingsStore, type OpenverseCredentials, type TtsSettings } from "../../kit/settings/serviceCredentials";
import {
  credentialNote,
  geovisEarthBlock,
  IMAGERY_SOURCE_OPTIONS,
  ionImageryBlockShown,
  MAP_STYLE_OPTIONS,
  numberFieldValue,
  PLACE_LABEL_SOURCE_OPTIONS,
  saturationPercent,
  TERRAIN_SOURCE_OPTIONS,
  terrainProviderFields,
  voiceChoice,
  voiceFromSelect,
  CUSTOM_VOICE,
} from "../../kit/settings/settingsDrawerFields";
import { settingsDrawerSetup } from "../../kit/settings/settingsDrawerSetup";
import { DialogBackdrop } from "../../kit/dialog-backdrop";

export const SETTINGS_PANEL = "settingsDrawer";
const OPENVERSE_REGISTER_URL = "https://api.openverse.org/v1/#tag/auth";

const selectProject = (state: StudioState) => state.project;
const selectPreferences = (state: StudioState) => state.preferences;

type Translate = (key: string) => string;

function Section({ title, subtitle, children }: { title: string; subtitle?: string; children: ReactNode }) {
  return (
    <section className="settings-section">
      <div className="section-title">
        <strong>{title}</strong>
        {subtitle && <small>{subtitle}</small>}
      </div>
      <div className="settings-controls">{children}</div>
    </section>
  );
}

function Readout({ label, value }: { label: string; value: string }) {
  return (
    <div className="settings-readout">
      <span>{label}</span>
      <b title={value}>{value}</b>
    </div>
  );
}

interface SelectProps {
  id?: string;
  label: string;
  value: string;
  options: readonly { id: string; text: string }[];
  disabled?: boolean;
  onChange(value: string): void;
}

function Select({ id, label, value, options, disabled, onChange }: SelectProps) {
  return (
    <label className="field">
      <span>{label}</span>
      <select id={id} value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)}>
        {options.map((option) => (
          <option key={option.id} value={option.id}>
            {option.text}
          </option>
        ))}
      </select>
    </label>
  );
}

interface TextFieldProps {
  label: string;
  value: string;
  type?: "text" | "password" | "url" | "number";
  placeholder?: string;
  disabled?: boolean;
  onChange(value: string): void;
  id?: string;
  className?: string;
}

function TextField({ label, value, type = "text", placeholder, disabled, onChange, id, className }: TextFieldProps) {
  return (
    <label className={className ?? "field"}>
      <span>{label}</span>
      <input
        id={id}
        type={type}
        value={value}
        placeholder={placeholder}
        disabled={disabled}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}

function NumberSetting(props: { label: string; value: number; min: number; max: number; step: number; disabled?: boolean; onChange(value: number): void }) {
  return (
    <label className="field number-setting">
      <span>{props.label}</span>
      <input
        type="number"
        aria-label={props.label}
        min={props.min}
        max={props.max}
        step={props.step}
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => props.onChange(numberFieldValue(event.target.value))}
      />
    </label>
  );
}

const translated = (t: Translate, options: readonly { id: string; labelKey: string }[]) =>
  options.map((option) => ({ id: option.id, text: t(option.labelKey) }));

const selectLanguage = (state: StudioState) => state.preferences.language;

/** The note under credential fields: where the credential store keeps them. */
function CredentialNote({ t, noteKey, as: Tag = "small" }: { t: Translate; noteKey: string; as?: "small" | "p" }) {
  const language = useStudioSelector(selectLanguage);
  const { persistent } = settingsDrawerSetup().credentials;
  const className = Tag === "p" || !persistent ? "settings-security-note" : "";
  return <Tag className={`${className}${persistent ? "" : " is-session-only"}`.trim()}>{credentialNote(t, language, persistent, noteKey)}</Tag>;
}

/** The note and buttons under credential fields. */
function CredentialActions({ t, noteKey, children }: { t: Translate; noteKey: string; children?: ReactNode }) {
  return (
    <div className="terrain-provider-actions">
      <CredentialNote t={t} noteKey={noteKey} />
      {children}
    </div>
  );
}

interface ImageryTokenBlockProps {
  t: Translate;
  hintKey: string;
  tokenLabelKey: string;
  token: string;
  onToken(token: string): void;
  children?: ReactNode;
}

/** A map service's token, its extra fields and the button that applies it. */
function ImageryTokenBlock({ t, hintKey, tokenLabelKey, token, onToken, children }: ImageryTokenBlockProps) {
  return (
    <div className="terrain-provider-config map-provider-config">
      <p className="terrain-provider-hint">{t(hintKey)}</p>
      <TextField label={t(tokenLabelKey)} type="password" value={token} placeholder={t("terrainTokenRequired")} onChange={onToken} />
      {children}
      <CredentialActions t={t} noteKey="terrainCredentialLocal">
        <button type="button" className="secondary compact" onClick={() => void getStudioCommands().applyImageryService()}>
          {t("applyImageryService")}
        </button>
      </CredentialActions>
    </div>
  );
}

function EarthDataSection({ t }: { t: Translate }) {
  const preferences = useStudioSelector(selectPreferences);
  const commands = getStudioCommands();
  const terrainOn = preferences.terrainEnabled;
  const terrain = terrainProviderFields(preferences.terrainSource);
  const geovis = geovisEarthBlock(preferences.imagerySource, preferences.placeLabelsSource);
  const saturation = saturationPercent(preferences.imagerySaturation);
  return (
    <Section title={t("earthData")} subtitle={t("sceneSources")}>
      <SwitchRow id="terrainToggle" label={t("globalTerrain")} checked={terrainOn} onChange={(on) => void commands.setTerrainEnabled(on)} />
      <div className={`terrain-provider-config${terrainOn ? "" : " is-disabled"}`}>
        <Select
          id="terrainSource"
          label={t("terrainSource")}
          value={preferences.terrainSource}
          options={translated(t, TERRAIN_SOURCE_OPTIONS)}
          disabled={!terrainOn}
          onChange={(value) => void commands.setTerrainSource(value)}
        />
        <p className="terrain-provider-hint">{t(terrain.hintKey)}</p>
        {terrain.showAddress && (
          <TextField
            label={t("terrainServiceUrl")}
            type="url"
            value={preferences.terrainServiceUrl}
            placeholder="https://example.com/tiles/terrain/"
            disabled={!terrainOn}
            onChange={commands.setTerrainServiceUrl}
          />
        )}
        {terrain.token && (
          <TextField
            label={t(terrain.token.labelKey)}
            type="password"
            value={preferences.terrainAccessToken}
            placeholder={t(terrain.token.placeholderKey)}
            disabled={!terrainOn}
            onChange={commands.setTerrainAccessToken}
          />
        )}
        <CredentialActions t={t} noteKey="terrainCredentialLocal">
          <button type="button" className="secondary compact" disabled={!terrainOn} onClick={() => void commands.applyTerrainService()}>
            {t("applyTerrainService")}
          </button>
        </CredentialActions>
      </div>
      <SwitchRow id="atmosphereToggle" label={t("atmosphereEffect")} checked={preferences.atmosphereEnabled} onChange={commands.setAtmosphereEnabled} />
      <NumberSetting
        label={t("terrainExaggeration")}
        value={preferences.terrainExaggeration}
        min={0.1}
        max={10}
        step={0.1}
        disabled={!terrainOn}
        onChange={commands.setTerrainExaggeration}
      />
      <SwitchRow id="buildingsToggle" label={t("osmBuildings")} onChange={(on) => void commands.setBuildingsEnabled(on)} />
      <SwitchRow id="placeLabelsToggle" label={t("placeLabels")} checked={preferences.placeLabelsEnabled} onChange={(on) => void commands.setPlaceLabelsEnabled(on)} />
      <Select
        id="placeLabelsSource"
        label={t("placeLabelsSource")}
        value={preferences.placeLabelsSource}
        options={translated(t, PLACE_LABEL_SOURCE_OPTIONS)}
        disabled={!preferences.placeLabelsEnabled}
        onChange={(value) => void commands.setPlaceLabelsSource(value)}
      />
      <SwitchRow
        id="vectorPlaceLabelsToggle"
        label={t("vectorPlaceLabels")}
        checked={preferences.vectorPlaceLabelsEnabled}
        onChange={commands.setVectorPlaceLabelsEnabled}
      />
      <NumberSetting
        label={t("vectorPlaceLabelSize")}
        value={preferences.vectorPlaceLabelSize}
        min={0.75}
        max={1.6}
        step={0.05}
        onChange={commands.setVectorPlaceLabelSize}
      />
      <div className="label-pack-setting-row">
        <span>{t("labelPacks")}</span>
        <b id="labelPackSummary">0</b>
        <button type="button" id="openLabelPackManager" className="secondary compact">
          {t("manageLabelPacks")}
        </button>
      </div>
      <Select
        id="imagerySource"
        label={t("imagerySource")}
        value={preferences.imagerySource}
        options={translated(t, IMAGERY_SOURCE_OPTIONS)}
        onChange={(value) => void commands.setImagerySource(value)}
      />
      {ionImageryBlockShown(preferences.imagerySource) && (
        <ImageryTokenBlock
          t={t}
          hintKey="cesiumIonImageryHint"
          tokenLabelKey="cesiumIonToken"
          token={preferences.cesiumIonToken}
          onToken={commands.setCesiumIonToken}
        >
          <label className="field">
            <span>{t("cesiumIonImageryAssetId")}</span>
            <input
              type="number"
              min={1}
              step={1}
              placeholder="2"
              value={preferences.cesiumIonImageryAssetId}
              onChange={(event) => commands.setCesiumIonImageryAssetId(event.target.value)}
            />
          </label>
        </ImageryTokenBlock>
      )}
      {geovis.shown && (
        <ImageryTokenBlock
          t={t}
          hintKey={geovis.hintKey}
          tokenLabelKey="geovisEarthToken"
          token={preferences.geovisEarthToken}
          onToken={commands.setGeovisEarthToken}
        />
      )}
      <Select
        id="mapStyle"
        label={t("mapStyle")}
        value={preferences.mapStyle}
        options={translated(t, MAP_STYLE_OPTIONS)}
        onChange={commands.setMapStyle}
      />
      <label className="field range-setting">
        <span>{t("imagerySaturation")}</span>
        <span className="range-control">
          <input
            id="imagerySaturation"
            type="range"
            min={50}
            max={150}
            step={1}
            value={saturation}
            onChange={(event) => commands.setImagerySaturationPercent(Number(event.target.value))}
          />
          <output id="imagerySaturationValue">{saturation}%</output>
        </span>
      </label>
    </Section>
  );
}

interface RecordStore<T> {
  read(): Promise<T>;
  save(record: T): Promise<unknown>;
}

/**
 * A stored record and its field setter. The record is read once, when the
 * drawer first renders; fields typed before it arrives are laid over it and
 * saved then, so an early keystroke neither is lost nor saves the blank form
 * over stored secrets.
 */
function useStoredRecord<T extends object>(store: RecordStore<T>, initial: T): [T, (field: keyof T, value: T[keyof T]) => void] {
  const [record, setRecord] = useState(initial);
  const loaded = useRef(false);
  const early = useRef<Partial<T>>({});
  useEffect(() => {
    let current = true;
    void store.read().then((stored) => {
      if (!current) return;
      loaded.current = true;
      const merged = { ...stored, ...early.current };
      setRecord(merged);
      if (Object.keys(early.current).length) void store.save(merged);
    });
    return () => {
      current = false;
    };
  }, [store]);
  const change = (field: keyof T, value: T[keyof T]) => {
    const next = { ...record, [field]: value };
    setRecord(next);
    if (loaded.current) void store.save(next);
    else early.current = { ...early.current, [field]: value };
  };
  return [record, change];
}

function OnlineAssetsSection({ t }: { t: Translate }) {
  const setup = settingsDrawerSetup();
  const store = useMemo(() => openverseCredentialsStore(setup.storage, setup.credentials), [setup]);
  const [credentials, setField] = useStoredRecord<OpenverseCredentials>(store, { clientId: "", clientSecret: "" });
  const change = (field: keyof OpenverseCredentials, value: string) => setField(field, value.trim());
  return (
    <Section title={t("onlineAssetService")} subtitle="Openverse">
      <div className="terrain-provider-config tts-provider-config">
        <p className="terrain-provider-hint">{t("openverseCredentialHint")}</p>
        <TextField label="Client ID" value={credentials.clientId} onChange={(value) => change("clientId", value)} />
        <TextField label="Client Secret" type="password" value={credentials.clientSecret} onChange={(value) => change("clientSecret", value)} />
        <CredentialActions t={t} noteKey="openverseCredentialLocal">
          <a className="secondary compact" href={OPENVERSE_REGISTER_URL} target="_blank" rel="noreferrer noopener">
            {t("openverseRegister")}
          </a>
        </CredentialActions>
      </div>
    </Section>
  );
}

const PROVIDERS = [
  { id: "aliyun-cosyvoice", prefix: "aliyun", headingKey: "aliyunCosyVoice" },
  { id: "minimax-speech", prefix: "minimax", heading: "MiniMax Speech" },
] as const;

function SpeechSection({ t }: { t: Translate }) {
  const setup = settingsDrawerSetup();
  const store = useMemo(() => ttsSettingsStore(setup.storage, setup.credentials, setup.ttsDefaults), [setup]);
  const [settings, change] = useStoredRecord<TtsSettings>(store, setup.ttsDefaults);
  return (
    <Section title={t("speechGeneration")} subtitle={t("ttsSettingsHint")}>
      <Select
        label={t("defaultTtsProvider")}
        value={settings.provider}
        options={[
          { id: "aliyun-cosyvoice", text: t("aliyunCosyVoice") },
          { id: "minimax-speech", text: "MiniMax Speech" },
        ]}
        onChange={(value) => change("provider", value)}
      />
      {PROVIDERS.map((provider) => {
        const field = (name: "ApiKey" | "Endpoint" | "Model" | "Voice") => `${provider.prefix}${name}` as keyof TtsSettings;
        const voices = setup.ttsVoiceList(provider.id);
        const voice = settings[field("Voice")];
        const choice = voiceChoice(voices.map((v) => v.id), voice);
        return (
          <div key={provider.id} className="terrain-provider-config tts-provider-config">
            <strong>{"headingKey" in provider ? t(provider.headingKey) : provider.heading}</strong>
            <TextField label={t("apiKey")} type="password" value={settings[field("ApiKey")]} onChange={(value) => change(field("ApiKey"), value)} />
            <TextField label={t("serviceEndpoint")} type="url" value={settings[field("Endpoint")]} onChange={(value) => change(field("Endpoint"), value)} />
            <div className="property-grid">
              <TextField label={t("model")} value={settings[field("Model")]} onChange={(value) => change(field("Model"), value)} />
              <Select
                label={t("defaultVoice")}
                value={choice.selectValue}
                options={[...voices.map((v) => ({ id: v.id, text: v.label })), { id: CUSTOM_VOICE, text: t("customVoice") }]}
                onChange={(value) => change(field("Voice"), voiceFromSelect(value))}
              />
            </div>
            {choice.showCustomInput && (
              <TextField
                className="field subtitle-custom-voice"
                label={t("customVoiceId")}
                value={voice}
                placeholder={t("customVoicePlaceholder")}
                onChange={(value) => change(field("Voice"), value)}
              />
            )}
          </div>
        );
      })}
      <CredentialNote t={t} noteKey="ttsCredentialLocal" as="p" />
    </Section>
  );
}

export function SettingsDrawer() {
  const t = useTranslate();
  const open = usePanelOpen(SETTINGS_PANEL);
  const project = useStudioSelector(selectProject);
  const preferences = useStudioSelector(selectPreferences);
  const commands = getStudioCommands();
  return (
    <DialogBackdrop panel={SETTINGS_PANEL} open={open} className="settings-backdrop">
      <aside className="settings-drawer glass" role="dialog" aria-modal="true" aria-labelledby="settingsTitle">
        <div className="drawer-head">
          <strong id="settingsTitle">{t("settings")}</strong>
          <button
            type="button"
            className="drawer-close"
            data-close-panel=""
            title={t("close")}
            aria-label={t("close")}
            onClick={() => commands.closePanel(SETTINGS_PANEL)}
          >
            <Icon name="window-close" />
          </button>
        </div>
        <div className="settings-stack">
          <Section title={t("project")}>
            <Readout label={t("projectName")} value={project.name} />
            <Readout label={t("projectSaveLocation")} value={project.path ?? t("projectPathNotSelected")} />
          </Section>
          <Section title={t("appearance")} subtitle={t("darkThemes")}>
            <Select
              id="languageSelect"
              label={t("language")}
              value={preferences.language}
              options={LANGUAGE_OPTIONS.map((option) => ({ id: option.id, text: option.label }))}
              onChange={commands.setLanguage}
            />
            <Select
              id="themeSelect"
              label={t("theme")}
              value={preferences.theme}
              options={THEME_OPTIONS.map((option) => ({ id: option.id, text: option.label }))}
              onChange={commands.setTheme}
            />
          </Section>
          <EarthDataSection t={t} />
          <OnlineAssetsSection t={t} />
          <SpeechSection t={t} />
          <Section title={t("camera")} subtitle={t("recordingPath")}>
            <SurfaceSlot name="cameraMotionControls" />
          </Section>
        </div>
      </aside>
    </DialogBackdrop>
  );
}
