// The screen clip's Basic tab (name, subtitle text, timing, position and
// size), its Style tab (text presets and style, or the table or chart editor)
// and its Animation tab (text in, loop and out, or the chart's growth).
import {
  chartDataToText,
  defaultTextAnimation,
  screenChartStylePresets,
  screenTableStylePresets,
  screenTextEnterAnimations,
  screenTextExitAnimations,
  screenTextLoopAnimations,
  screenTextPresets,
  tableDataToText,
  type ScreenClip,
} from '../../model/screen/screenElements';
import { textBackgroundHex, textBackgroundOpacityPercent } from '../../model/screen/screenColors';
import { tableSize } from './screenWriters';
import { SubtitleNarrationPanel } from './SubtitleNarrationPanel';
import {
  ColorProperty,
  fixed,
  NumberProperty,
  NumberStepper,
  OptionButton,
  PropertyGroup,
  rounded,
  SectionHead,
  SelectProperty,
  SwitchProperty,
  TextProperty,
} from './propertyWidgets';

interface ScreenPanelProps {
  clip: ScreenClip;
  t(key: string): string;
}

const percent = (fraction: number) => rounded(fraction * 100);

/** The box an element without an editable style shows: only its name. */
const NameOnly = ({ clip }: { clip: ScreenClip }) => <div className="empty-inspector">{clip.name}</div>;

export function ScreenClipBasicPanel({ clip, t }: ScreenPanelProps) {
  const transform = clip.transform;
  const subtitleText = clip.role === 'subtitle' && clip.textStyle ? clip.textStyle.text : null;
  return (
    <>
      <PropertyGroup title={t('inspectorGeneral')}>
        <TextProperty label={t('name')} prop="screen.name" value={clip.name} />
        {subtitleText !== null ? <TextProperty label={t('subtitleContent')} prop="screen.text" value={subtitleText} /> : null}
        <SwitchProperty label={t('visible')} prop="screen.visible" checked={clip.visible} />
      </PropertyGroup>
      <PropertyGroup title={t('inspectorTiming')} grid>
        <NumberProperty label={t('startSeconds')} prop="screen.start" step={0.1} value={String(clip.start)} />
        <NumberProperty label={t('timeSeconds')} prop="screen.duration" step={0.1} value={String(clip.duration)} />
      </PropertyGroup>
      {clip.role === 'subtitle' ? <SubtitleNarrationPanel clip={clip} t={t} /> : null}
      <PropertyGroup title={t('inspectorTransform')} grid>
        <NumberProperty label="X (%)" prop="screen.x" step={1} value={percent(transform.x)} />
        <NumberProperty label="Y (%)" prop="screen.y" step={1} value={percent(transform.y)} />
        <NumberProperty label={t('width')} prop="screen.width" step={1} value={percent(transform.width)} />
        <NumberProperty label={t('height')} prop="screen.height" step={1} value={percent(transform.height)} />
        <NumberProperty label={t('rotation')} prop="screen.rotation" step={1} value={rounded(transform.rotation)} />
        <NumberProperty label={t('opacity')} prop="screen.opacity" step={1} value={percent(transform.opacity)} />
      </PropertyGroup>
    </>
  );
}

function ScreenTextStylePanel({ clip, t }: ScreenPanelProps) {
  const style = clip.textStyle;
  if (!style) return <NameOnly clip={clip} />;
  return (
    <>
      <SectionHead title={t('presetStyle')} />
      <div className="screen-text-preset-grid">
        {screenTextPresets.map((preset) => {
          const look = preset.style;
          const outline = look.outlineWidth ?? 0;
          return (
            <OptionButton key={preset.id} className="screen-text-preset" prop="screen.textPreset" value={preset.id} active={style.presetId === preset.id} title={preset.label}>
              <span
                style={{
                  color: look.color,
                  fontFamily: look.fontFamily,
                  fontWeight: look.fontWeight,
                  WebkitTextStroke: outline > 0 ? `${Math.min(3, outline)}px ${look.outlineColor}` : undefined,
                  background: look.showBackground ? look.backgroundColor : 'transparent',
                }}
              >
                {preset.previewText}
              </span>
            </OptionButton>
          );
        })}
      </div>
      <SectionHead title={t('customStyle')} />
      <div className="property-section">
        <TextProperty label={t('text')} prop="screen.text" value={style.text} rows={3} />
        <NumberStepper label={t('labelSize')} prop="screen.fontSize" value={rounded(style.fontSize)} min={8} max={160} step={1} />
        <NumberStepper label={t('fontWeight')} prop="screen.fontWeight" value={rounded(style.fontWeight)} min={100} max={1000} step={100} />
        <SelectProperty
          label={t('align')}
          prop="screen.align"
          value={style.align}
          options={[
            ['left', t('left')],
            ['center', t('center')],
            ['right', t('right')],
          ]}
        />
        <ColorProperty label={t('labelColor')} prop="screen.color" value={style.color} />
        <ColorProperty label={t('labelOutlineColor')} prop="screen.outlineColor" value={style.outlineColor} />
        <NumberStepper label={t('labelOutlineWidth')} prop="screen.outlineWidth" value={rounded(style.outlineWidth)} min={0} max={12} step={1} />
        <SwitchProperty label={t('labelBackground')} prop="screen.showBackground" checked={style.showBackground} />
        <ColorProperty label={t('labelBackgroundColor')} prop="screen.backgroundColor" value={textBackgroundHex(style)} />
        <NumberStepper label={t('labelBackgroundOpacity')} prop="screen.backgroundOpacity" value={String(textBackgroundOpacityPercent(style))} min={0} max={100} step={1} />
      </div>
    </>
  );
}

function ScreenTableStylePanel({ clip, t }: ScreenPanelProps) {
  const style = clip.tableStyle;
  if (!style) return <NameOnly clip={clip} />;
  const { rows, columns } = tableSize(clip);
  return (
    <>
      <SectionHead title={t('presetStyle')} />
      <div className="table-style-preset-grid">
        {screenTableStylePresets.map((preset) => (
          <OptionButton key={preset.id} className="table-style-preset" prop="screen.tablePreset" value={preset.id} active={style.presetId === preset.id} title={preset.label}>
            <span className="table-preset-swatches">
              <i style={{ background: preset.style.headerBackground, color: preset.style.headerTextColor }}>A</i>
              <i style={{ background: preset.style.cellBackground, color: preset.style.textColor }}>B</i>
            </span>
            <b>{preset.label}</b>
          </OptionButton>
        ))}
      </div>
      <SectionHead title={t('tableContent')} hint={t('tableContentHint')} />
      <div className="property-section">
        <TextProperty label={t('tableContent')} prop="screen.tableData" value={tableDataToText(clip.tableData)} rows={5} />
      </div>
      <div className="property-grid">
        <NumberStepper label={t('tableRows')} prop="screen.tableRows" value={String(rows)} min={1} max={20} step={1} />
        <NumberStepper label={t('tableColumns')} prop="screen.tableColumns" value={String(columns)} min={1} max={12} step={1} />
      </div>
      <div className="property-section">
        <NumberStepper label={t('labelSize')} prop="screen.tableFontSize" value={rounded(style.fontSize)} min={8} max={72} step={1} />
        <NumberStepper label={t('fontWeight')} prop="screen.tableFontWeight" value={rounded(style.fontWeight)} min={100} max={1000} step={100} />
        <ColorProperty label={t('labelColor')} prop="screen.tableTextColor" value={style.textColor} />
        <ColorProperty label={t('tableHeaderTextColor')} prop="screen.tableHeaderTextColor" value={style.headerTextColor} />
        <ColorProperty label={t('tableCellBackground')} prop="screen.tableCellBackground" value={style.cellBackground} />
        <NumberStepper label={t('tableCellBackgroundOpacity')} prop="screen.tableCellBackgroundOpacity" value={rounded(style.cellBackgroundOpacity ?? 100)} min={0} max={100} step={1} />
        <ColorProperty label={t('tableHeaderBackground')} prop="screen.tableHeaderBackground" value={style.headerBackground} />
        <NumberStepper label={t('tableHeaderBackgroundOpacity')} prop="screen.tableHeaderBackgroundOpacity" value={rounded(style.headerBackgroundOpacity ?? 100)} min={0} max={100} step={1} />
        <ColorProperty label={t('tableBorderColor')} prop="screen.tableBorderColor" value={style.borderColor} />
        <NumberStepper label={t('tableBorderWidth')} prop="screen.tableBorderWidth" value={rounded(style.borderWidth)} min={0} max={8} step={1} />
      </div>
    </>
  );
}

function ScreenChartStylePanel({ clip, t }: ScreenPanelProps) {
  const style = clip.chartStyle;
  if (!style) return <NameOnly clip={clip} />;
  return (
    <>
      <SectionHead title={t('presetStyle')} />
      <div className="table-style-preset-grid">
        {screenChartStylePresets.map((preset) => (
          <OptionButton key={preset.id} className="table-style-preset" prop="screen.chartPreset" value={preset.id} active={style.presetId === preset.id} title={preset.label}>
            <span className="table-preset-swatches">
              <i style={{ background: preset.style.primaryColor, color: preset.style.textColor }}>A</i>
              <i style={{ background: preset.style.secondaryColor, color: preset.style.textColor }}>B</i>
            </span>
            <b>{preset.label}</b>
          </OptionButton>
        ))}
      </div>
      <div className="property-section">
        <TextProperty label={t('chartTitle')} prop="screen.chartTitle" value={style.title} />
        <SelectProperty
          label={t('chartType')}
          prop="screen.chartType"
          value={style.chartType}
          options={[
            ['bar', t('chartBar')],
            ['line', t('chartLine')],
            ['pie', t('chartPie')],
          ]}
        />
        <SwitchProperty label={t('chartLegend')} prop="screen.chartLegend" checked={style.showLegend} />
      </div>
      <SectionHead title={t('chartData')} hint={t('chartDataHint')} />
      <div className="property-section">
        <TextProperty label={t('chartData')} prop="screen.chartData" value={chartDataToText(clip.chartData)} rows={5} />
        <NumberStepper label={t('labelSize')} prop="screen.chartFontSize" value={rounded(style.fontSize)} min={8} max={72} step={1} />
        <NumberStepper label={t('fontWeight')} prop="screen.chartFontWeight" value={rounded(style.fontWeight)} min={100} max={1000} step={100} />
        <ColorProperty label={t('labelColor')} prop="screen.chartTextColor" value={style.textColor} />
        <ColorProperty label={t('chartPrimaryColor')} prop="screen.chartPrimaryColor" value={style.primaryColor} />
        <ColorProperty label={t('chartSecondaryColor')} prop="screen.chartSecondaryColor" value={style.secondaryColor} />
        <ColorProperty label={t('chartBackground')} prop="screen.chartBackground" value={style.backgroundColor} />
        <NumberStepper label={t('chartBackgroundOpacity')} prop="screen.chartBackgroundOpacity" value={rounded(style.backgroundOpacity ?? 100)} min={0} max={100} step={1} />
        <ColorProperty label={t('chartAxisColor')} prop="screen.chartAxisColor" value={style.axisColor} />
      </div>
    </>
  );
}

export function ScreenStylePanel(props: ScreenPanelProps) {
  const { clip } = props;
  if (clip.type === 'table') return <ScreenTableStylePanel {...props} />;
  if (clip.type === 'chart') return <ScreenChartStylePanel {...props} />;
  if (clip.type === 'text') return <ScreenTextStylePanel {...props} />;
  return <NameOnly clip={clip} />;
}

const ANIMATION_ROWS = [
  ['enterAnimation', 'screen.animation.enter', 'enter', screenTextEnterAnimations, 'screenTextEnter'],
  ['loopAnimation', 'screen.animation.loop', 'loop', screenTextLoopAnimations, 'screenTextLoop'],
  ['exitAnimation', 'screen.animation.exit', 'exit', screenTextExitAnimations, 'screenTextExit'],
] as const;

function ScreenTextAnimationPanel({ clip, t }: ScreenPanelProps) {
  const animation = clip.textAnimation ?? defaultTextAnimation();
  return (
    <>
      {ANIMATION_ROWS.map(([head, prop, field, options, prefix]) => (
        <section key={prop} className="screen-animation-group">
          <SectionHead title={t(head)} />
          <div className="screen-animation-options">
            {options.map((option) => (
              <OptionButton key={option} className="screen-animation-preset" prop={prop} value={option} active={animation[field] === option}>
                {t(`${prefix}.${option}`)}
              </OptionButton>
            ))}
          </div>
        </section>
      ))}
      <div className="property-grid">
        <NumberStepper label={t('enterDuration')} prop="screen.animation.enterDuration" value={fixed(animation.enterDuration, 2)} min={0.1} max={3} step={0.05} />
        <NumberStepper label={t('exitDuration')} prop="screen.animation.exitDuration" value={fixed(animation.exitDuration, 2)} min={0.1} max={3} step={0.05} />
      </div>
    </>
  );
}

function ScreenChartAnimationPanel({ clip, t }: ScreenPanelProps) {
  const style = clip.chartStyle;
  if (!style) return <NameOnly clip={clip} />;
  const animation = style.animation ?? 'none';
  return (
    <div className="property-section">
      <SelectProperty
        label={t('chartAnimation')}
        prop="screen.chartAnimation"
        value={animation}
        options={[
          ['none', t('chartAnimationNone')],
          ['grow', t('chartAnimationGrow')],
          ['stagger', t('chartAnimationStagger')],
          ['reveal', t('chartAnimationReveal')],
        ]}
      />
      <NumberStepper
        label={t('chartAnimationDuration')}
        prop="screen.chartAnimationDuration"
        value={String(style.animationDuration ?? 1.2)}
        min={0.15}
        max={Math.max(0.15, clip.duration)}
        step={0.05}
      />
      <SelectProperty
        label={t('chartAnimationEasing')}
        prop="screen.chartAnimationEasing"
        value={style.animationEasing ?? 'easeOutCubic'}
        options={[
          ['easeOutCubic', t('easeOutCubic')],
          ['easeOutQuint', t('easeOutQuint')],
          ['linear', t('linear')],
        ]}
      />
      <div className="animation-note">
        <b>{t(`chartAnimation.${animation}.label`)}</b>
        <span>{t(`chartAnimation.${animation}.description`)}</span>
      </div>
    </div>
  );
}

export function ScreenAnimationPanel(props: ScreenPanelProps) {
  return props.clip.type === 'chart' ? <ScreenChartAnimationPanel {...props} /> : <ScreenTextAnimationPanel {...props} />;
}
