// A labelled toggle switch: follows `checked` when given, else keeps its own state.
import { useState } from "react";

export interface SwitchRowProps {
  id: string;
  label: string;
  checked?: boolean;
  defaultChecked?: boolean;
  onChange?: (checked: boolean) => void;
  disabled?: boolean;
}

export function SwitchRow({ id, label, checked, defaultChecked = false, onChange, disabled = false }: SwitchRowProps) {
  const [own, setOwn] = useState(defaultChecked);
  const controlled = checked !== undefined;
  return (
    <label className="switch-row">
      <span>{label}</span>
      <input
        id={id}
        className="toggle-input"
        type="checkbox"
        checked={controlled ? checked : own}
        disabled={disabled}
        onChange={(event) => {
          if (!controlled) setOwn(event.target.checked);
          onChange?.(event.target.checked);
        }}
      />
      <span className="toggle-switch" aria-hidden="true" />
    </label>
  );
}
