import { describe, expect, it } from 'vitest';
import { keptTakesDetail } from './KeptTakesDialog';

const t = (key: string) => (key === 'recordingKeptDetail' ? 'Kept: {count}. {error}' : key);

describe('the kept takes offer', () => {
  it.each([
    ['a plain reason', 'No space left on device (os error 28)'],
    ['a reason holding replacement patterns', "Permission denied: /home/ana/$&/$'take$$.webm"],
  ])('shows %s as it stands', (_case, error) => {
    expect(keptTakesDetail({ count: 2, error, busy: false }, t)).toBe(`Kept: 2. ${error}`);
  });
});
