import { describe, expect, it } from 'vitest';
import { assistantToolMessage, extractToolCalls, parseToolArguments, toolCallArguments, toolCallName } from './toolCalls';

const call = (name: unknown, args: unknown) => ({ id: 'c1', type: 'function', function: { name, arguments: args } });

describe('reading argument text leniently', () => {
  it.each([
    ['{"a": 1}', { a: 1 }],
    ['  {"a": [1, 2]}  ', { a: [1, 2] }],
    ['{"a": 1,}', { a: 1 }],
    ['{"a": [1, 2, ],\n }', { a: [1, 2] }],
    ['Here you go: {"pitch": "-50°"} hope it helps', { pitch: '-50°' }],
    ['```json\n[{"a": 1}]\n```', [{ a: 1 }]],
    ['[1, 2]', [1, 2]],
    ['Sure: {"a": 1,}', undefined],
    ['no json here', undefined],
    ['', undefined],
    ['{"a": ', undefined],
  ])('%j', (text, expected) => {
    expect(parseToolArguments(text)).toEqual(expected);
  });
});

describe("a call's name and arguments", () => {
  it.each([
    ['{"seconds": 12}', { seconds: 12 }],
    ['{"seconds": 12,}', { seconds: 12 }],
    ['prose {"seconds": 12} more prose', { seconds: 12 }],
    ['prose {"seconds": 12,} more prose', {}],
    ['[1, 2, 3]', {}],
    ['"text"', {}],
    ['null', {}],
    ['', {}],
    [undefined, {}],
    [{ seconds: 12 }, { seconds: 12 }],
    [[{ seconds: 12 }], {}],
  ])('arguments %j', (args, expected) => {
    expect(toolCallArguments(call('set_duration', args))).toEqual(expected);
  });

  it('trims names and keeps only calls with one', () => {
    expect(toolCallName(call('  finish \n', '{}'))).toBe('finish');
    expect(toolCallName({ function: { name: 7 } })).toBe('');
    expect(toolCallName(null)).toBe('');
    const good = call('finish', '{}');
    expect(extractToolCalls({ tool_calls: [good, call('  ', '{}'), { id: 'x' }, 'junk'] })).toEqual([good]);
    expect(extractToolCalls({ toolCalls: [good] })).toEqual([good]);
    expect(extractToolCalls({ tool_calls: 'finish' })).toEqual([]);
    expect(extractToolCalls(null)).toEqual([]);
    // Arguments sent as an object are kept, written out as text.
    const [objectCall] = extractToolCalls({ tool_calls: [call('set_duration', { seconds: 12 })] });
    expect(objectCall.function.arguments).toBe('{"seconds":12}');
    expect(toolCallArguments(objectCall)).toEqual({ seconds: 12 });
  });

  it('keeps the reply text beside the calls in the history message', () => {
    const calls = extractToolCalls({ tool_calls: [call('finish', '{}')] });
    expect(assistantToolMessage({ content: 'Done' }, calls)).toEqual({ role: 'assistant', content: 'Done', tool_calls: calls });
    expect(assistantToolMessage({ content: [{ type: 'text' }] }, [])).toEqual({ role: 'assistant', content: null });
  });
});
