// Placeholder until online geodata lands.
import { inactiveOperations } from '../../../scene/assembly/pending/standIn';

export function cloudAssetController(_deps: object) {
  return inactiveOperations('openDialog', 'handleTreeClick');
}
