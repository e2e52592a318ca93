// The settings' credential store reaches the test host's keyring double
// (--memory-keyring): a secret set through the page is answered back by the
// back end, and the page's local storage never holds it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { BRIDGE_MODULE_PATH, missingPrerequisite, openApp, serveBridgeModules, withApp } from './harness.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const STORE_MODULE_PATH = '/__e2e__/settings/credentialStore.js';
const SECRET = 'tok-Ω-"quoted"-1234567890';

// The interface's credential store as a plain ES module (it imports nothing).
async function serveCredentialStore(page) {
  const ts = createRequire(path.join(repoRoot, 'web/package.json'))('typescript');
  const source = readFileSync(path.join(repoRoot, 'web/src/kit/settings/credentialStore.ts'), 'utf8');
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, verbatimModuleSyntax: true },
  });
  await page.route(`**${STORE_MODULE_PATH}`, (route) =>
    route.fulfill({ status: 200, contentType: 'text/javascript', body: outputText }),
  );
}

const skip = missingPrerequisite();

describe('credentials through the test host', { skip: skip ?? false }, () => {
  it('a secret set by the page is kept by the back end, not in local storage', async () => {
    await withApp({ hostArgs: ['--memory-keyring'] }, async ({ host, page, outsideRequests, consoleErrors }) => {
      await serveBridgeModules(page);
      await serveCredentialStore(page);
      await openApp(page, host.url, { waitUntil: 'commit' });

      const run = (steps) =>
        page.evaluate(
          async ({ bridgePath, storePath, steps, secret }) => {
            const { invokeCommand } = await import(bridgePath);
            const { connectCredentialStore, SECRET_NAMES } = await import(storePath);
            const name = SECRET_NAMES.terrainAccessToken;
            // Every read goes through a freshly connected store, so the answer
            // comes from the back end and not from the session copy.
            const connect = () => connectCredentialStore(invokeCommand);
            const out = { persistent: (await connect()).persistent };
            if (steps.includes('set')) await (await connect()).set(name, secret);
            if (steps.includes('delete')) await (await connect()).delete(name);
            out.read = await (await connect()).get(name);
            out.storage = Object.keys(localStorage).map((key) => `${key}=${localStorage.getItem(key)}`);
            return out;
          },
          { bridgePath: BRIDGE_MODULE_PATH, storePath: STORE_MODULE_PATH, steps, secret: SECRET },
        );

      const stored = await run(['set']);
      assert.equal(stored.persistent, true, 'the keyring double reports a keyring');
      assert.equal(stored.read, SECRET);
      assert.ok(!stored.storage.some((entry) => entry.includes(SECRET)), 'local storage holds no secret');

      const removed = await run(['delete']);
      assert.equal(removed.read, '');

      assert.deepEqual(consoleErrors, []);
      assert.deepEqual(outsideRequests, []);
    });
  });
});
