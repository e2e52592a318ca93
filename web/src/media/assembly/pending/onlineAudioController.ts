// Placeholder until online audio lands.
import { inactiveOperations } from '../../../scene/assembly/pending/standIn';

export function onlineAudioController(_deps: object) {
  return { ...inactiveOperations('openDialog', 'showCategory'), search: async () => [], importFirstMatch: async () => null };
}
