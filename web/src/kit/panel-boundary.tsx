// A fault barrier for one panel or island: when rendering inside it throws,
// the panel shows a short message in its place and the rest of the studio,
// the globe included, keeps working. The message offers a retry; an island
// also retries by itself when it is rendered with new props.
import { Component } from 'react';
import type { ErrorInfo, ReactNode } from 'react';
import type { StudioState } from './store';
import { useStudioSelector } from './studio-provider';
import './panel-boundary.css';

interface PanelFaultText {
  message: string;
  retry: string;
}

/** The barrier's own texts; they stand beside the text table, in its three languages. */
export const PANEL_FAULT_TEXTS: Readonly<Record<string, PanelFaultText>> = {
  'zh-CN': { message: '此面板出错，暂时无法显示。其余功能不受影响。', retry: '重试' },
  'zh-TW': { message: '此面板發生錯誤，暫時無法顯示。其餘功能不受影響。', retry: '重試' },
  en: { message: 'This panel ran into an error and cannot be shown. The rest of the studio still works.', retry: 'Try again' },
};

const selectLanguage = (state: StudioState) => state.preferences.language;

function PanelFault({ name, className, onRetry }: { name: string; className?: string; onRetry: () => void }) {
  const language = useStudioSelector(selectLanguage);
  const text = PANEL_FAULT_TEXTS[language] ?? PANEL_FAULT_TEXTS.en;
  return (
    <div className={className ? `panel-fault ${className}` : 'panel-fault'} role="alert" data-panel-fault={name}>
      <span>{text.message}</span>
      <button type="button" onClick={onRetry}>
        {text.retry}
      </button>
    </div>
  );
}

export interface PanelBoundaryProps {
  /** Which panel this is, for the log and the fault's `data-panel-fault` attribute. */
  name: string;
  /** Classes of the message box, so that it takes the panel's place in the layout. */
  className?: string;
  /** A new value clears a fault and renders the children again. */
  resetKey?: unknown;
  children?: ReactNode;
}

interface PanelBoundaryState {
  failed: boolean;
  resetKey: unknown;
}

export class PanelBoundary extends Component<PanelBoundaryProps, PanelBoundaryState> {
  state: PanelBoundaryState = { failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(): Partial<PanelBoundaryState> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: PanelBoundaryProps, state: PanelBoundaryState): Partial<PanelBoundaryState> | null {
    return Object.is(props.resetKey, state.resetKey) ? null : { failed: false, resetKey: props.resetKey };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`The ${this.props.name} panel failed to render`, error, info.componentStack);
  }

  private readonly retry = () => this.setState({ failed: false });

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return <PanelFault name={this.props.name} className={this.props.className} onRetry={this.retry} />;
  }
}
