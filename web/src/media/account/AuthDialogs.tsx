// The account dialogs: sign-in and registration (an island in the "authModal"
// slot) and the account dialog. Their fields are read and their messages set by
// the account controller through the element ids; submissions and the tab,
// challenge and logout buttons reach it through the global input handler.
import { useTranslate } from '../../kit/shell-context';
import { usePanelOpen } from '../../kit/studio-provider';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import './account.css';

const ROLES: [string, string][] = [
  ['education', 'industryEducation'],
  ['media', 'industryMedia'],
  ['planning', 'industryPlanning'],
  ['tourism', 'industryTourism'],
  ['government', 'industryGovernment'],
  ['enterprise', 'industryEnterprise'],
  ['other', 'industryOther'],
];

export interface LoginDialogProps {
  logoUrl: string;
  t(key: string): string;
}

const openTerms = () => window.dispatchEvent(new CustomEvent('vistaroam:open-info-panel', { detail: { panel: 'terms' } }));

function ChallengeRow({ tab, t }: { tab: 'login' | 'register'; t(key: string): string }) {
  return (
    <label>
      <span>{t('captcha')}</span>
      <div className="auth-captcha-row">
        <button type="button" id={`${tab}CaptchaChallenge`} className="auth-captcha" title={t('captchaRefresh')} />
        <input id={`${tab}Captcha`} type="number" inputMode="numeric" placeholder={t('captchaPlaceholder')} autoComplete="off" />
      </div>
    </label>
  );
}

function TermsBox({ id, t }: { id: string; t(key: string): string }) {
  return (
    <div className="auth-terms">
      <input id={id} type="checkbox" />
      <label htmlFor={id}>{t('termsAgree')}</label>
      <button type="button" className="link-button" onClick={openTerms}>
        {t('terms')}
      </button>
    </div>
  );
}

export function LoginDialog({ logoUrl, t }: LoginDialogProps) {
  const open = usePanelOpen('loginModal');
  return (
    <DialogBackdrop panel="loginModal" open={open}>
      <section className="auth-modal glass" role="dialog" aria-modal="true" aria-labelledby="loginTitle">
        <aside className="auth-brand">
          <img src={logoUrl} alt="" />
          <strong>{t('authProductName').toUpperCase()}</strong>
          <h3 id="authBrandTitle">{t('loginTitle')}</h3>
          <p id="authBrandHint">{t('loginHint')}</p>
        </aside>
        <div className="auth-forms">
          <header className="modal-head">
            <h2 id="loginTitle">{t('loginTitle')}</h2>
            <button type="button" className="icon-action" data-close-panel="loginModal" title={t('close')} aria-label={t('close')}>
              ×
            </button>
          </header>
          <div className="auth-tabs" role="tablist">
            <button id="loginTab" type="button" role="tab" data-auth-tab="login" className="is-active" aria-selected="true">
              {t('login')}
            </button>
            <button id="registerTab" type="button" role="tab" data-auth-tab="register">
              {t('register')}
            </button>
          </div>
          <form id="loginForm" className="auth-pane is-active" data-auth-pane="login" noValidate>
            <label>
              <span>{t('username')}</span>
              <input id="loginUsername" autoComplete="username" />
            </label>
            <label>
              <span>{t('password')}</span>
              <input id="loginPassword" type="password" autoComplete="current-password" />
            </label>
            <ChallengeRow tab="login" t={t} />
            <TermsBox id="loginTermsAccepted" t={t} />
            <p id="loginMessage" className="auth-message" />
            <button id="loginAccount" type="submit" className="primary">
              {t('login')}
            </button>
          </form>
          <form id="registerForm" className="auth-pane" data-auth-pane="register" hidden noValidate>
            <label>
              <span>{t('username')}</span>
              <input id="registerUsername" autoComplete="username" />
              <small>{t('usernameHelp')}</small>
            </label>
            <label>
              <span>{t('email')}</span>
              <input id="registerEmail" type="email" autoComplete="email" />
            </label>
            <label>
              <span>{t('password')}</span>
              <input id="registerPassword" type="password" autoComplete="new-password" />
              <small>{t('passwordHelp')}</small>
            </label>
            <label>
              <span>{t('confirmPassword')}</span>
              <input id="registerPasswordConfirm" type="password" autoComplete="new-password" />
            </label>
            <ChallengeRow tab="register" t={t} />
            <label>
              <span>{t('role')}</span>
              <select id="authRole" defaultValue="education">
                {ROLES.map(([value, key]) => (
                  <option key={value} value={value}>
                    {t(key)}
                  </option>
                ))}
              </select>
            </label>
            <label>
              <span>{t('organization')}</span>
              <input id="authOrganization" />
            </label>
            <label>
              <span>{t('useCase')}</span>
              <input id="authUseCase" placeholder={t('useCasePlaceholder')} />
            </label>
            <label>
              <span>{t('acquisitionChannel')}</span>
              <input id="authAcquisitionChannel" placeholder={t('acquisitionPlaceholder')} />
            </label>
            <div className="auth-terms">
              <input id="authMarketingConsent" type="checkbox" />
              <label htmlFor="authMarketingConsent">{t('marketingConsent')}</label>
            </div>
            <TermsBox id="registerTermsAccepted" t={t} />
            <p id="registerMessage" className="auth-message" />
            <button id="registerAccount" type="submit" className="primary">
              {t('register')}
            </button>
          </form>
        </div>
      </section>
    </DialogBackdrop>
  );
}

/** The account dialog, filled by the controller from the session's user. */
export function ProfileDialog() {
  const t = useTranslate();
  const open = usePanelOpen('profileModal');
  return (
    <DialogBackdrop panel="profileModal" open={open}>
      <section className="profile-modal glass" role="dialog" aria-modal="true" aria-labelledby="profileTitle">
        <header className="modal-head">
          <h2 id="profileTitle">{t('profileTitle')}</h2>
          <button type="button" className="icon-action" data-close-panel="profileModal" title={t('close')} aria-label={t('close')}>
            ×
          </button>
        </header>
        <div className="profile-card">
          <span className="profile-avatar" aria-hidden="true">
            ◉
          </span>
          <div>
            <strong id="profileName">-</strong>
            <span id="profileUsername">-</span>
          </div>
        </div>
        <dl className="profile-grid">
          <dt>{t('profilePlan')}</dt>
          <dd id="profilePlan">-</dd>
          <dt>{t('profileStatus')}</dt>
          <dd id="profileStatus">-</dd>
          <dt>{t('profileCreatedAt')}</dt>
          <dd id="profileCreatedAt">-</dd>
        </dl>
        <button id="logoutAccount" type="button">
          {t('logout')}
        </button>
      </section>
    </DialogBackdrop>
  );
}
