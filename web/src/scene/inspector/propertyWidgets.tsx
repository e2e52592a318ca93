// The building blocks of every inspector panel. Each control carries its
// property id in `data-prop`; the inspector controller reads the edits from
// the document's events, so the widgets hold no handlers. A control shows
// the stored value whenever the panel renders, except while it has focus, so
// the text being typed stays as typed.
import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';

type ValueElement = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

function useShownValue<E extends ValueElement>(value: string) {
  const ref = useRef<E>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (element && element.ownerDocument.activeElement !== element && element.value !== value) element.value = value;
  });
  return ref;
}

export function PropertyGroup({ title, hint, grid, children }: { title: string; hint?: string; grid?: boolean; children: ReactNode }) {
  return (
    <section className="inspector-group">
      <div className="inspector-group-title">
        <span>{title}</span>
        {hint ? <small>{hint}</small> : null}
      </div>
      <div className={grid ? 'property-grid' : 'property-section'}>{children}</div>
    </section>
  );
}

export function SectionHead({ title, hint }: { title: string; hint?: string }) {
  return (
    <div className="style-custom-head">
      <span>{title}</span>
      {hint ? <small>{hint}</small> : null}
    </div>
  );
}

export function TextProperty({ label, prop, value, rows }: { label: string; prop: string; value: string; rows?: number }) {
  const inputRef = useShownValue<HTMLInputElement>(value);
  const areaRef = useShownValue<HTMLTextAreaElement>(value);
  return (
    <label>
      <span>{label}</span>
      {rows ? <textarea ref={areaRef} data-prop={prop} rows={rows} defaultValue={value} /> : <input ref={inputRef} type="text" data-prop={prop} defaultValue={value} />}
    </label>
  );
}

export function ReadonlyProperty({ label, value }: { label: string; value: string }) {
  return (
    <label>
      <span>{label}</span>
      <span className="property-readonly-value" title={value}>
        {value}
      </span>
    </label>
  );
}

export function ColorProperty({ label, prop, value }: { label: string; prop: string; value: string }) {
  const ref = useShownValue<HTMLInputElement>(value);
  return (
    <label>
      <span>{label}</span>
      <input ref={ref} type="color" data-prop={prop} defaultValue={value} />
    </label>
  );
}

export function SwitchProperty({ label, prop, checked }: { label: string; prop: string; checked: boolean }) {
  const ref = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    if (ref.current && ref.current.checked !== checked) ref.current.checked = checked;
  });
  return (
    <label className="switch-row">
      <span>{label}</span>
      <input ref={ref} className="toggle-input" type="checkbox" data-prop={prop} defaultChecked={checked} />
      <span className="toggle-switch" aria-hidden="true" />
    </label>
  );
}

export function SelectProperty({ label, prop, value, options }: { label: string; prop: string; value: string; options: readonly (readonly [string, string])[] }) {
  const ref = useShownValue<HTMLSelectElement>(value);
  return (
    <label>
      <span>{label}</span>
      <select ref={ref} data-prop={prop} defaultValue={value}>
        {options.map(([optionValue, text]) => (
          <option key={optionValue} value={optionValue}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

interface NumberFieldProps {
  prop: string;
  value: string;
  step: number;
  min?: number;
  max?: number;
}

function NumberField({ prop, value, step, min, max }: NumberFieldProps) {
  const ref = useShownValue<HTMLInputElement>(value);
  return <input ref={ref} type="number" data-prop={prop} step={step} min={min} max={max} defaultValue={value} />;
}

export function NumberProperty({ label, ...field }: NumberFieldProps & { label: string }) {
  return (
    <label>
      <span>{label}</span>
      <NumberField {...field} />
    </label>
  );
}

export function NumberStepper({ label, ...field }: NumberFieldProps & { label: string; min: number; max: number }) {
  return (
    <label className="number-stepper-label">
      <span>{label}</span>
      <div className="number-stepper">
        <button type="button" className="stepper-button" data-stepper="-1" aria-label="Decrease">
          -
        </button>
        <NumberField {...field} />
        <button type="button" className="stepper-button" data-stepper="1" aria-label="Increase">
          +
        </button>
      </div>
    </label>
  );
}

/** A preset or option button: its value in `data-value`, "active" on the stored one. */
export function OptionButton({ className, prop, value, active, title, ariaLabel, style, children }: {
  className: string;
  prop: string;
  value: string;
  active: boolean;
  title?: string;
  ariaLabel?: string;
  style?: CSSProperties;
  children: ReactNode;
}) {
  return (
    <button type="button" className={`${className}${active ? ' active' : ''}`} data-prop={prop} data-value={value} title={title} aria-label={ariaLabel} style={style}>
      {children}
    </button>
  );
}

/** Whole numbers of a stored value; 0 when it is missing. */
export const rounded = (value: number | undefined): string => String(Math.round(Number.isFinite(value) ? (value as number) : 0));

export const fixed = (value: number | undefined, decimals: number): string => (Number.isFinite(value) ? (value as number) : 0).toFixed(decimals);
