// The cloud account, the online audio library and the online geodata catalogue
// in the assembled studio, against loopback doubles of the cloud service and
// the geodata sources: a sign-in that outlives a reload (its tokens in the
// keyring, not in local storage), and a district boundary imported from the
// catalogue that is still in the project after it is reopened.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { mapServicesForTests, missingPrerequisite, startStudio } from './harness.mjs';
import { startCloudService } from '../mocks/cloud-service.mjs';
import { DATAV_DOCUMENTS, startGeodataSources } from '../mocks/geodata-sources.mjs';

const skip = missingPrerequisite();

describe('cloud account, online audio and geodata in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let cloud;
  let geodata;

  before(async () => {
    cloud = await startCloudService();
    geodata = await startGeodataSources();
    const maps = await mapServicesForTests();
    studio = await startStudio({
      hostArgs: ['--memory-keyring'],
      hostEnv: { VISTAROAM_CLOUD_URL: cloud.origin, VISTAROAM_ENDPOINTS: JSON.stringify({ ...maps.endpoints, ...geodata.endpoints }) },
      prefix: 'vistaroam-cloud-',
    });
    ({ guarded, page } = studio);
    // The online asset dialog opens on the audio library's tab, which outside
    // the desktop shell searches through the page's own origin; the test host
    // serves no such route, so the page gets an empty result page here.
    await page.route('**/openverse-api/**', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify({ result_count: 0, page_count: 0, page: 1, results: [] }) }),
    );
  });

  after(async () => {
    await studio?.stop();
    await cloud?.close();
    await geodata?.close();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    // The refused sign-in (wrong password) is the browser's own logged 401.
    const unexpected = (guarded?.consoleErrors ?? []).filter((line) => !line.includes('status of 401 (Unauthorized)'));
    assert.deepEqual(unexpected, [], 'the page logged errors');
  });

  const waitFor = (condition, arg) => page.waitForFunction(condition, arg, { polling: 100 });
  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  const captchaAnswer = async () => {
    const label = await page.textContent('#loginCaptchaChallenge');
    const [left, operator, right] = label.trim().split(' ');
    return String(operator === '+' ? Number(left) + Number(right) : Number(left) - Number(right));
  };

  it('signs in, and is still signed in after the page reloads', async () => {
    await page.evaluate(() => document.getElementById('authButton').click());
    await page.waitForSelector('#loginModal.open');
    await page.fill('#loginUsername', 'ada');
    await page.fill('#loginPassword', 'wrong-password');
    const answer = captchaAnswer;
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

  it('imports a district boundary from the geodata catalogue, and the project keeps it after reopening', async () => {
    // Signed out (the case above ends so): the spatial tab asks for a login.
    await page.evaluate(() => document.getElementById('authButton').click());
    await page.waitForSelector('#loginModal.open');
    await page.fill('#loginUsername', 'ada');
    await page.fill('#loginPassword', 'secret1');
    await page.fill('#loginCaptcha', await captchaAnswer());
    if (!(await page.evaluate(() => document.getElementById('loginTermsAccepted').checked))) {
      await page.evaluate(() => document.getElementById('loginTermsAccepted').click());
    }
    await page.evaluate(() => document.getElementById('loginForm').requestSubmit());
    await page.waitForSelector('#authButton.is-authenticated');
    await waitFor(() => !document.getElementById('loginModal').classList.contains('open'));

    await page.waitForSelector('#projectHubModal.open');
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Lake District');
    await page.click('#createProjectButton');
    await waitFor(() => Boolean(window.__vistaroamTestHooks.studio.getState().project.path));
    const projectPath = (await state()).project.path;

    await page.click('#importAsset');
    await page.waitForSelector('#assetImportMenu.open');
    await page.click('#assetImportMenu [data-import-online-assets]');
    await page.waitForSelector('#onlineAssetModal.open');
    await page.click('[data-online-tab="spatial"]');
    const node = (id) => `.cloud-resource-tree [data-cloud-node="${id}"]`;
    await page.waitForSelector(node('datav-country-100000'));

    // The whole globe is in view: OpenStreetMap refuses, and nothing reaches the back end's client.
    await page.click(`${node('osm-overpass')} .cloud-toggle`);
    await page.click(`${node('osm-roads')} .cloud-import`);
    await waitFor(() => document.querySelector('.cloud-notice').textContent === 'OSM: 当前视图范围过大，请先放大到城市/区县级别后再导入。');

    await page.click(`${node('datav-country-100000')} .cloud-toggle`);
    await page.waitForSelector(node('datav-330000'));
    await page.click(`${node('datav-330000')} .cloud-label`);
    await page.waitForSelector(node('datav-330100'));
    assert.equal(await page.locator(node('datav-330000')).count(), 1, 'a list that holds its parent does not show it twice');
    await page.click(`${node('datav-330100')} .cloud-toggle`);
    await page.waitForSelector(node('datav-330106'));
    assert.equal(await page.locator(`${node('datav-330106')} .cloud-toggle`).isDisabled(), true, 'a district has no subdivisions');
    await page.click(`${node('datav-330106')} .cloud-import`);

    const fileName = '330106-西湖区.geojson';
    await waitFor((name) => window.__vistaroamTestHooks.studio.getState().library.assets.some((a) => a.name === name), fileName);
    assert.equal(geodata.hits('/datav/areas_v3/bound/330106.json').length, 1);
    const [asset] = (await state()).library.assets;
    assert.deepEqual([asset.name, asset.kind, asset.importedAt], [fileName, 'geojson', 'Aliyun DataV']);
    assert.deepEqual(JSON.parse(asset.sourceText), DATAV_DOCUMENTS[330106]);
    const assetsDir = path.join(path.dirname(projectPath), 'Lake District.assets');
    assert.ok(asset.sourcePath.startsWith(assetsDir + path.sep), asset.sourcePath);
    assert.ok(existsSync(asset.sourcePath), asset.sourcePath);
    await page.click('#onlineAssetModal [data-close-panel="onlineAssetModal"]');

    // The autosave writes the import into the project file.
    const deadline = Date.now() + 60000;
    const savedNames = () => JSON.parse(readFileSync(projectPath, 'utf8')).assets.map((a) => a.name);
    while (!savedNames().includes(fileName) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 200));
    assert.deepEqual(savedNames(), [fileName]);

    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vistaroam:close-project')));
    await page.waitForSelector('#projectHubModal.open');
    await waitFor(() => window.__vistaroamTestHooks.studio.getState().library.assets.length === 0);
    await page.click(`.project-card[title="${projectPath}"]`);
    await waitFor(() => window.__vistaroamTestHooks.studio.getState().library.assets.length === 1);
    const [reopened] = (await state()).library.assets;
    assert.deepEqual([reopened.name, reopened.kind, reopened.sourcePath], [asset.name, asset.kind, asset.sourcePath]);
    assert.deepEqual(JSON.parse(reopened.sourceText), DATAV_DOCUMENTS[330106]);
  });

  it('sends the feedback form through the cloud service while signed in', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vistaroam:open-feedback')));
    await page.waitForSelector('#feedbackModal.open');
    assert.equal(await page.textContent('#submitFeedback'), '提交反馈');
    await page.evaluate(() => document.getElementById('feedbackForm').requestSubmit());
    await waitFor(() => document.getElementById('feedbackMessage').textContent === '标题 为必填项');
    await page.fill('#feedbackSubject', '  Boundaries  ');
    await page.fill('#feedbackContent', 'The district layer loads nicely.');
    await page.selectOption('#feedbackCategory', 'experience');
    await page.evaluate(() => document.getElementById('feedbackForm').requestSubmit());
    await waitFor(() => document.getElementById('feedbackMessage').classList.contains('is-success'));
    assert.equal(await page.textContent('#feedbackMessage'), '反馈已提交，感谢你的建议。');
    assert.deepEqual(cloud.hits('/api/feedback').map((r) => r.body), [
      { category: 'experience', title: 'Boundaries', content: 'The district layer loads nicely.', contact: '' },
    ]);
    assert.equal(await page.inputValue('#feedbackSubject'), '', 'the form is emptied after a success');
  });
});
