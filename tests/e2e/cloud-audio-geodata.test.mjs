// The cloud account, the online audio library and the online geodata catalogue
// in the assembled studio, against loopback doubles of the cloud service: a
// sign-in that outlives a reload (its tokens in the keyring, not in local
// storage).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, startStudio } from './harness.mjs';
import { startCloudService } from '../mocks/cloud-service.mjs';

const skip = missingPrerequisite();

describe('cloud account, online audio and geodata in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let cloud;

  before(async () => {
    cloud = await startCloudService();
    studio = await startStudio({ hostArgs: ['--memory-keyring'], hostEnv: { VISTAROAM_CLOUD_URL: cloud.origin }, prefix: 'vistaroam-cloud-' });
    ({ guarded, page } = studio);
  });

  after(async () => {
    await studio?.stop();
    await cloud?.close();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    // The refused sign-in (wrong password) is the browser's own logged 401.
    const unexpected = (guarded?.consoleErrors ?? []).filter((line) => !line.includes('status of 401 (Unauthorized)'));
    assert.deepEqual(unexpected, [], 'the page logged errors');
  });

  const waitFor = (condition, arg) => page.waitForFunction(condition, arg, { polling: 100 });

  it('signs in, and is still signed in after the page reloads', async () => {
    await page.evaluate(() => document.getElementById('authButton').click());
    await page.waitForSelector('#loginModal.open');
    await page.fill('#loginUsername', 'ada');
    await page.fill('#loginPassword', 'wrong-password');
    const answer = async () => {
      const label = await page.textContent('#loginCaptchaChallenge');
      const [left, operator, right] = label.trim().split(' ');
      return String(operator === '+' ? Number(left) + Number(right) : Number(left) - Number(right));
    };
    await page.fill('#loginCaptcha', await answer());
    await page.evaluate(() => document.getElementById('loginForm').requestSubmit());
    await waitFor(() => document.getElementById('loginMessage').classList.contains('is-error'));
    assert.equal(cloud.hits('/api/auth/login').length, 0, 'nothing is sent before the terms are accepted');

    // The project hub lies over the dialog at start-up; the box is ticked as a click would.
    await page.evaluate(() => document.getElementById('loginTermsAccepted').click());
    await page.evaluate(() => document.getElementById('loginForm').requestSubmit());
    await waitFor(() => document.getElementById('loginAccount').disabled === false && document.getElementById('loginMessage').classList.contains('is-error'));
    await waitFor(() => document.getElementById('loginCaptcha').value === '');
    assert.equal(cloud.hits('/api/auth/login').length, 1);
    await page.fill('#loginPassword', 'secret1');
    await page.fill('#loginCaptcha', await answer());
    await page.evaluate(() => document.getElementById('loginForm').requestSubmit());
    await page.waitForSelector('#authButton.is-authenticated');
    assert.equal(await page.textContent('#authButton span'), 'ada (mock)');
    assert.equal(await page.evaluate(() => window.__vistaroamTestHooks.studio.getState().ui.authenticated), true);
    const stored = await page.evaluate(() => localStorage.getItem('vistaroam.auth'));
    assert.match(stored, /"username":"ada"/);
    assert.doesNotMatch(stored, /at-|rt-/, 'local storage holds no token');

    const meBefore = cloud.hits('/api/me').length;
    await page.reload();
    await page.waitForSelector('#projectHubModal.open');
    await page.waitForSelector('#authButton.is-authenticated');
    assert.equal(cloud.hits('/api/me').length, meBefore + 1);

    await page.evaluate(() => document.getElementById('authButton').click());
    await page.waitForSelector('#profileModal.open');
    assert.equal(await page.textContent('#profileUsername'), 'ada');
    assert.notEqual(await page.textContent('#profileStatus'), '-');
    await page.evaluate(() => document.getElementById('logoutAccount').click());
    await waitFor(() => !document.getElementById('authButton').classList.contains('is-authenticated'));
  });
});
