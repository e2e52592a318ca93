// How an entry of the conversation is captioned and marked.
import type { AiChatEntry } from '../agent/agentTypes';

/** The text-table key of an entry's role caption. */
export function roleLabelKey(entry: AiChatEntry): string {
  switch (entry.role) {
    case 'user':
      return 'aiRoleYou';
    case 'tool':
      return entry.ok === false ? 'aiRoleToolFailed' : 'aiRoleTool';
    case 'error':
      return 'aiRoleError';
    default:
      return 'aiRoleAssistant';
  }
}

/** The entry's icon in the page's sprite. */
export function chatEntryIcon(entry: AiChatEntry): string {
  if (entry.role === 'user') return '#icon-user';
  if (entry.role === 'tool') return entry.ok === false ? '#icon-warning' : '#icon-settings';
  if (entry.role === 'error' || entry.ok === false) return '#icon-warning';
  return '#icon-spark';
}
