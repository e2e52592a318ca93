// Placeholder until online geodata lands.
import { inactiveOperations } from './standIn';

export function cloudAssetController(_deps: object) {
  return inactiveOperations('openDialog', 'handleTreeClick');
}
