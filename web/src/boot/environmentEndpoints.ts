// Service addresses that the back end passes on from its environment
// (VISTAROAM_ENDPOINTS): tests point the globe's services at loopback mocks
// with it, and users can point them at their own servers. Addresses the page
// was given before start-up win; the endpoint table checks every address again.
import type { InvokeOperation } from '../kit/settings/credentialStore';
import { isRecord } from '../json/records';

export const ENDPOINTS_OPERATION = 'environment.endpoints';

/** The entry that carries the cloud service's base address (VISTAROAM_CLOUD_URL). */
export const CLOUD_SERVICE_ENTRY = 'cloudService';

type EndpointPage = { __VISTAROAM_ENDPOINTS__?: unknown; __VISTAROAM_CLOUD_URL__?: unknown };

export async function applyEnvironmentEndpoints(invoke: InvokeOperation, page: EndpointPage = globalThis as EndpointPage): Promise<void> {
  let overrides: unknown;
  try {
    overrides = await invoke(ENDPOINTS_OPERATION);
  } catch {
    // A back end without the operation leaves the public addresses in force.
    return;
  }
  if (!isRecord(overrides)) return;
  const { [CLOUD_SERVICE_ENTRY]: cloud, ...rest } = overrides;
  overrides = rest;
  if (typeof cloud === 'string' && cloud && page.__VISTAROAM_CLOUD_URL__ === undefined) page.__VISTAROAM_CLOUD_URL__ = cloud;
  if (!isRecord(overrides) || Object.keys(overrides).length === 0) return;
  const own = isRecord(page.__VISTAROAM_ENDPOINTS__) ? page.__VISTAROAM_ENDPOINTS__ : {};
  page.__VISTAROAM_ENDPOINTS__ = { ...overrides, ...own };
}
