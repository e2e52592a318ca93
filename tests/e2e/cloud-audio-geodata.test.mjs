// The cloud account, the online audio library and the online geodata catalogue
// in the assembled studio, against loopback doubles of the cloud service, the
// geodata sources, Openverse and Overpass (the back end's clients reach the
// last two through the test host's loopback-services switch): a sign-in that
// outlives a reload (its tokens in the keyring, not in local storage), a
// district boundary imported from the catalogue that is still in the project
// after it is reopened, an audio hit searched, previewed and downloaded beside
// the project, music fitted to the whole project, and OpenStreetMap features
// of the view stored as a GeoJSON asset. Without the switch the back end's
// guard keeps refusing loopback addresses.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { mapServicesForTests, missingPrerequisite, savedProjectHolding, startStudio, startTestHost } from './harness.mjs';
import { startCloudService } from '../mocks/cloud-service.mjs';
import { DATAV_DOCUMENTS, startGeodataSources } from '../mocks/geodata-sources.mjs';
import { startOpenverse, wavTone } from '../mocks/openverse.mjs';
import { OVERPASS_ELEMENTS, startOverpass } from '../mocks/overpass.mjs';

const skip = missingPrerequisite();

describe('cloud account, online audio and geodata in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let cloud;
  let geodata;
  let openverse;
  let overpass;

  before(async () => {
    cloud = await startCloudService();
    geodata = await startGeodataSources();
    openverse = await startOpenverse();
    overpass = await startOverpass();
    const maps = await mapServicesForTests();
    studio = await startStudio({
      hostArgs: ['--memory-keyring'],
      loopbackServices: true,
      hostEnv: {
        VISTAROAM_CLOUD_URL: cloud.origin,
        VISTAROAM_ENDPOINTS: JSON.stringify({ ...maps.endpoints, ...geodata.endpoints, ...openverse.endpoints, ...overpass.endpoints }),
      },
      prefix: 'vistaroam-cloud-',
    });
    ({ guarded, page } = studio);
  });

  after(async () => {
    await studio?.stop();
    await cloud?.close();
    await geodata?.close();
    await openverse?.close();
    await overpass?.close();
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

  it('signs in from the geodata tab over the online-asset dialog, imports a district boundary, and the project keeps it after reopening', async () => {
    await page.waitForSelector('#projectHubModal.open');
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    // The default name's path has arrived; a name typed and sent at once still gets its own file.
    await page.waitForSelector('#newProjectPath:not(.is-placeholder)');
    await page.fill('#newProjectName', 'Lake District');
    await page.evaluate(() => document.getElementById('createProjectButton').click());
    await waitFor(() => Boolean(window.__vistaroamTestHooks.studio.getState().project.path));
    const projectPath = (await state()).project.path;
    assert.equal(path.basename(projectPath), 'Lake District.skyloom');

    await page.click('#importAsset');
    await page.waitForSelector('#assetImportMenu.open');
    await page.click('#assetImportMenu [data-import-online-assets]');
    await page.waitForSelector('#onlineAssetModal.open');
    // Signed out (the first case ends so): the spatial tab opens the sign-in
    // dialog over the online-asset dialog, where it takes real clicks.
    await page.click('[data-online-tab="spatial"]');
    await page.waitForSelector('#loginModal.open');
    await page.click('#loginUsername');
    await page.keyboard.type('ada');
    await page.fill('#loginPassword', 'secret1');
    await page.fill('#loginCaptcha', await captchaAnswer());
    if (!(await page.isChecked('#loginTermsAccepted'))) await page.click('#loginTermsAccepted');
    await page.click('#loginAccount');
    await page.waitForSelector('#authButton.is-authenticated');
    await waitFor(() => !document.getElementById('loginModal').classList.contains('open'));
    assert.equal(await page.evaluate(() => document.getElementById('onlineAssetModal').classList.contains('open')), true, 'the online-asset dialog stays open under it');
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
    const savedNames = () => JSON.parse(readFileSync(projectPath, 'utf8')).assets.map((a) => a.name);
    await savedProjectHolding(projectPath, (saved) => saved.assets.some((a) => a.name === fileName), true, { timeout: 60_000 });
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

  // The project file as the last autosave left it, once it satisfies `ready`.
  const savedProject = (projectPath, ready) => savedProjectHolding(projectPath, ready, true, { timeout: 60_000 });
  const newProject = async (name, duration) => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vistaroam:close-project')));
    await page.waitForSelector('#projectHubModal.open');
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', name);
    await page.fill('#newProjectDuration', String(duration));
    await page.click('#createProjectButton');
    await waitFor((n) => {
      const { project } = window.__vistaroamTestHooks.studio.getState();
      return project.name === n && Boolean(project.path);
    }, name);
    return (await state()).project.path;
  };
  const openOnlineDialog = async () => {
    await page.click('#importAsset');
    await page.waitForSelector('#assetImportMenu.open');
    await page.click('#assetImportMenu [data-import-online-assets]');
    await page.waitForSelector('#onlineAssetModal.open');
  };
  const hitRow = (id) => `.online-audio-library [data-hit-id="${id}"]`;
  const shownHits = () => page.$$eval('.online-audio-library .online-audio-item', (rows) => rows.map((row) => row.dataset.hitId));

  it('searches the audio library through the back end, previews a hit, downloads it beside the project and fits music to the project', async () => {
    if (await page.$('#feedbackModal.open')) await page.click('#feedbackModal [data-close-panel="feedbackModal"]');
    const projectPath = await newProject('Harbour Film', 95);
    await openOnlineDialog();
    // The music tab searches its category at once: the back end asks Openverse.
    await waitFor(() => document.querySelectorAll('.online-audio-library .online-audio-item').length === 3);
    const [first] = openverse.hits('/v1/audio/').filter((r) => r.path === '/v1/audio/');
    assert.deepEqual(first.query, { q: 'cinematic documentary', category: 'music', license: 'cc0,pdm,by', page: '1', page_size: '24' });
    assert.match(first.headers['user-agent'], /^Vistaroam\//, 'the back end sent it, not the page');

    await page.fill('.online-audio-library [aria-label="搜索在线音频"]', '史诗');
    await page.press('.online-audio-library [aria-label="搜索在线音频"]', 'Enter');
    await waitFor(() => document.querySelectorAll('.online-audio-library .online-audio-item').length === 2);
    assert.deepEqual(await shownHits(), ['ov-epic-1', 'ov-epic-2']);
    assert.equal(openverse.hits('/v1/audio/').at(-1).query.q, 'epic cinematic');
    assert.equal(await page.textContent(`${hitRow('ov-epic-1')} .online-audio-meta a`), 'CC BY · 需署名');

    // Preview: the page plays the file straight from its address, one at a time.
    await page.click(`${hitRow('ov-epic-1')} .online-audio-preview`);
    await page.waitForSelector(`${hitRow('ov-epic-1')} .online-audio-preview[aria-label="停止试听"]`);
    const fileFetches = () => openverse.hits('/files/ov-epic-1.wav').length;
    const deadline = Date.now() + 20000;
    while (fileFetches() === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.ok(fileFetches() > 0, 'the preview loads the audio file');
    // Still playing a moment later: neither refused nor failed (either would stop it with a message).
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await page.getAttribute(`${hitRow('ov-epic-1')} .online-audio-preview`, 'aria-label'), '停止试听');
    assert.equal(await page.$('.online-audio-library .online-audio-message'), null);
    await page.click(`${hitRow('ov-epic-1')} .online-audio-preview`);
    await page.waitForSelector(`${hitRow('ov-epic-1')} .online-audio-preview[aria-label="试听 Mountain Dawn"]`);
    assert.equal(await page.$('.online-audio-library .online-audio-message'), null, 'the preview played without a complaint');

    // Download to the library only.
    await page.click(`${hitRow('ov-epic-2')} .online-audio-download`);
    await waitFor(() => window.__vistaroamTestHooks.studio.getState().library.assets.some((a) => a.onlineSource?.providerId === 'ov-epic-2'));
    const [downloaded] = (await state()).library.assets;
    const assetsDir = path.join(path.dirname(projectPath), 'Harbour Film.assets');
    assert.equal(downloaded.sourcePath, path.join(assetsDir, 'audio', 'online', 'background-music', 'River Crossing.wav'));
    assert.equal(statSync(downloaded.sourcePath).size, wavTone(30).length);
    assert.deepEqual([downloaded.name, downloaded.kind, downloaded.importedAt, downloaded.duration], ['River Crossing.wav', 'audio', 'Openverse', 30]);
    assert.equal((await state()).timeline.audioTracks.flatMap((track) => track.clips).length, 0, 'a download alone lays no clip');
    await page.click('#onlineAssetModal [data-close-panel="onlineAssetModal"]');

    // Fitting music to the 95 s project (the editor command the assistant
    // uses): 40 s and 30 s pieces in turn, the one already in the library reused.
    const result = await page.evaluate(() =>
      window.__vistaroamTestHooks.studio.controllers.editorCommandRegistry.executeBatch([
        { id: 'online_audio_import', params: { query: '史诗', category: 'background-music' } },
      ]),
    );
    assert.equal(result.ok, true, result.message);
    assert.equal(openverse.hits('/v1/audio/ov-epic-2/').length, 1, 'the piece in the library is not downloaded again');
    assert.equal(openverse.hits('/v1/audio/ov-epic-1/').length, 1);
    const library = (await state()).library.assets;
    const idOf = (providerId) => library.find((a) => a.onlineSource?.providerId === providerId).id;
    const expectedClips = [
      [idOf('ov-epic-1'), 0, 40, 2, 0, 0.28],
      [idOf('ov-epic-2'), 40, 30, 0, 0, 0.28],
      [idOf('ov-epic-1'), 70, 25, 0, 4, 0.28],
    ];
    const clipsOf = (tracks) =>
      tracks.filter((track) => track.name === '背景音乐').map((track) => track.clips.map((c) => [c.assetId, c.start, c.duration, c.fadeIn, c.fadeOut, c.volume]));
    assert.deepEqual(clipsOf((await state()).timeline.audioTracks), [expectedClips]);

    // The autosave keeps both assets with their online source, and the track.
    const saved = await savedProject(projectPath, (document) => clipsOf(document.audioTracks ?? []).length === 1 && document.assets.length === 2);
    assert.deepEqual(clipsOf(saved.audioTracks), [expectedClips]);
    const source = saved.assets.find((a) => a.name === 'Mountain Dawn.wav').onlineSource;
    assert.deepEqual({ ...source, retrievedAt: typeof source.retrievedAt }, {
      provider: 'openverse',
      providerId: 'ov-epic-1',
      category: 'background-music',
      creator: 'Ada Sound',
      landingUrl: `${openverse.origin}/landing/ov-epic-1`,
      license: 'by',
      licenseUrl: `${openverse.origin}/licenses/by`,
      attribution: '"Mountain Dawn" by Ada Sound',
      retrievedAt: 'string',
    });
    assert.ok(existsSync(path.join(assetsDir, 'audio', 'online', 'background-music', 'Mountain Dawn.wav')));
  });

  it('imports the OpenStreetMap features of the view through Overpass into a GeoJSON asset', async () => {
    const projectPath = (await state()).project.path;
    const before = JSON.parse(readFileSync(projectPath, 'utf8')).assets.length;
    // A city-sized view over West Lake.
    await page.evaluate(() =>
      window.__vistaroamTestHooks.studio.controllers.cameraView.setCameraView({ lon: 120.11, lat: 30.26, height: 15000, heading: 0, pitch: -90, roll: 0 }),
    );
    await openOnlineDialog();
    await page.click('[data-online-tab="spatial"]');
    const node = (id) => `.cloud-resource-tree [data-cloud-node="${id}"]`;
    await page.waitForSelector(node('osm-overpass'));
    if ((await page.locator(node('osm-roads')).count()) === 0) await page.click(`${node('osm-overpass')} .cloud-toggle`);
    await page.click(`${node('osm-roads')} .cloud-import`);
    await waitFor(() => document.querySelector('.cloud-notice').textContent.endsWith('OSM 道路网络 (2)'));

    assert.equal(overpass.queries.length, 1);
    const bbox = /\(way\[highway\][^(]*\(([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+)\)/.exec(overpass.queries[0]);
    assert.ok(overpass.queries[0].startsWith('[out:json][timeout:35];(way[highway]') && bbox, overpass.queries[0]);
    const [south, west, north, east] = bbox.slice(1).map(Number);
    assert.ok(south < 30.26 && north > 30.26 && west < 120.11 && east > 120.11 && (north - south) * (east - west) <= 6, bbox[0]);
    assert.equal(overpass.hits('/api/interpreter')[0].headers['user-agent'], 'Vistaroam/0.1 desktop osm importer');

    const [asset] = (await state()).library.assets;
    assert.match(asset.name, /^osm-道路网络-\d+\.geojson$/);
    assert.deepEqual([asset.kind, asset.importedAt], ['geojson', 'OpenStreetMap']);
    const stored = JSON.parse(readFileSync(asset.sourcePath, 'utf8'));
    assert.deepEqual(
      stored.features.map((f) => [f.geometry.type, f.properties.name, f.properties.osm_type, f.properties.osm_id]),
      [['Polygon', '环湖路', 'way', 10], ['LineString', '道路网络', 'way', 11]],
    );
    const way = OVERPASS_ELEMENTS.find((e) => e.id === 10);
    assert.equal(stored.features[0].geometry.coordinates[0].length, way.nodes.length);
    await page.click('#onlineAssetModal [data-close-panel="onlineAssetModal"]');

    const saved = await savedProject(projectPath, (document) => document.assets.length === before + 1);
    assert.deepEqual(saved.assets.map((a) => a.name).filter((name) => name.startsWith('osm-')), [asset.name]);
  });
});

describe('the back end without the loopback-services switch', { skip: skip ?? false }, () => {
  it('still refuses an audio file on a loopback address', async () => {
    const openverse = await startOpenverse();
    const home = mkdtempSync(path.join(tmpdir(), 'vistaroam-guard-'));
    const maps = await mapServicesForTests();
    const host = await startTestHost({ env: { HOME: home, VISTAROAM_ENDPOINTS: JSON.stringify({ ...maps.endpoints, ...openverse.endpoints }) } });
    try {
      const call = (name, request) =>
        fetch(`${host.origin}/ipc/${name}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'x-vistaroam-token': host.token },
          body: JSON.stringify({ request }),
        });
      // The API address is the configured service itself: searching works.
      const search = await call('search_online_audio', { query: '', category: 'background-music', page: 1, pageSize: 24, clientId: '', clientSecret: '' });
      assert.equal(search.status, 200, await search.clone().text());
      assert.equal((await search.json()).items.length, 3);
      const download = await call('download_online_audio', {
        projectPath: path.join(home, 'Film.skyloom'),
        provider: 'openverse',
        providerId: 'ov-epic-1',
        category: 'background-music',
        fileName: 'Mountain Dawn',
        clientId: '',
        clientSecret: '',
      });
      assert.notEqual(download.status, 200);
      assert.equal(await download.text(), 'Online audio URL points to a local network address');
      assert.equal(openverse.hits('/files/').length, 0, 'nothing was fetched from the loopback file address');
    } finally {
      await host.stop();
      await openverse.close();
      rmSync(home, { recursive: true, force: true });
    }
  });
});
