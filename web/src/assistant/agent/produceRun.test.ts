import { describe, expect, it } from 'vitest';
import type { AiHistory, AiToolExecution } from './agentTypes';
import type { AiChatMessage } from '../../media/account/cloudService';
import { agentFixture, textReply, toolReply, type AgentFixture } from './agentTesting';
import {
  CHECKPOINT_MESSAGE,
  CHECKPOINT_PROGRESS,
  FAILURE_ROLLBACK_MESSAGE,
  REPEATED_CALL_SKIPPED,
  REVIEW_ROLLBACK_ENTRY,
  REVIEW_ROLLBACK_MESSAGE,
  STOP_ROLLBACK_MESSAGE,
  TOOL_CALL_SKIPPED,
  TOOL_CALL_STOPPED,
  WORKFLOW_STALLED_PREFIX,
} from './agentTexts';
import { runProduce } from './produceRun';
import { AgentStoppedError } from './runSupport';

const run = (fixture: AgentFixture, history: AiHistory = { messages: [] }, request = '飞越巴黎并加标题', signal = new AbortController().signal) =>
  runProduce(fixture.deps, fixture.conversation, history, request, signal);

const logTypes = (fixture: AgentFixture) => fixture.log.map((record) => record.type);

const review = (...errors: string[]) => (): AiToolExecution => ({
  ok: true,
  label: errors.length ? '核对未通过' : '核对通过',
  data: { issues: [...errors.map((message) => ({ severity: 'error', message })), { severity: 'warning', message: 'minor' }] },
  stateChanged: true,
});

describe('produce run', () => {
  it('runs the tool calls in order, feeds results back and commits once when the model stops', async () => {
    const fixture = agentFixture({
      script: [toolReply(['camera_create_shot', { target: 'Paris' }], ['screen_add_clip', { type: 'text' }]), textReply('  已完成飞行。 ')],
      tools: { screen_add_clip: () => ({ ok: false, label: 'no track', stateChanged: false }) },
    });
    const history = { messages: [] };
    await run(fixture, history);

    expect(fixture.transactions).toEqual(['begin AI 制作：飞越巴黎并加标题', 'commit tx <aiApplyComplete>: 2']);
    expect(fixture.executed.map((call) => call.name)).toEqual(['camera_create_shot', 'screen_add_clip']);
    // The second request carries both tool results, the failure included, after the assistant's calls.
    const second = fixture.requests[1].messages;
    expect(second.map((message) => message.role)).toEqual(['system', 'user', 'assistant', 'tool', 'tool']);
    expect(second[1].content).toContain('用户本轮要求：\n飞越巴黎并加标题\n\n最新项目状态：\n{\n  "keyframes": 0\n}');
    expect(JSON.parse(second[4].content ?? '')).toEqual({ ok: false, label: 'no track', stateChanged: false });
    expect(second[3].tool_call_id).toBe(second[2].tool_calls?.[0].id);
    expect(fixture.entries.map((entry) => [entry.role, entry.text, entry.ok])).toEqual([
      ['assistant', '<aiGenerating>', undefined],
      ['tool', 'camera_create_shot: camera_create_shot done', true],
      ['tool', 'screen_add_clip: no track', false],
      ['assistant', '已完成飞行。', undefined],
    ]);
    expect(fixture.status).toEqual(['<aiApplyComplete>: 2/3']);
    expect(logTypes(fixture)).toEqual([
      'session_started',
      'model_request',
      'model_response',
      'tool_started',
      'tool_finished',
      'tool_started',
      'tool_finished',
      'model_request',
      'model_response',
      'session_completed',
    ]);
    expect(fixture.log[1]).toMatchObject({ mode: 'produce', turn: 0, messageCount: 2, toolNames: expect.arrayContaining(['camera_create_shot', 'finish']) });
    expect(fixture.executed[0].session).toEqual({ generatedAssets: [], cameraFallbackIndex: 0, workflowRequired: false });
    // The history is kept for the next request.
    expect(history.messages.at(-1)).toEqual({ role: 'assistant', content: '  已完成飞行。 ' });
  });

  it('ends after a successful finish, runs the rest of that turn, and appends the summary', async () => {
    const fixture = agentFixture({
      script: [toolReply(['finish', { summary: 'x' }], ['camera_smooth_timing']), textReply('never asked')],
      tools: { finish: () => ({ ok: true, label: '制作完成', stateChanged: false }) },
      workflowRequired: true,
    });
    await run(fixture);
    expect(fixture.requests).toHaveLength(1);
    expect(fixture.executed.map((call) => call.name)).toEqual(['finish', 'camera_smooth_timing']);
    expect(fixture.transactions.at(-1)).toBe('commit tx <aiApplyComplete>: 2');
    expect(fixture.entries.at(-1)).toMatchObject({ role: 'assistant', text: '制作完成' });
    expect(fixture.log.at(-1)).toMatchObject({ type: 'session_completed', committed: true, finalSummary: '制作完成' });
  });

  it('rolls a required workflow back when the model stops without finishing', async () => {
    const fixture = agentFixture({ script: [textReply('好的')], workflowRequired: true });
    await run(fixture);
    expect(fixture.transactions.at(-1)).toBe(`rollback tx ${REVIEW_ROLLBACK_MESSAGE}`);
    expect(fixture.entries.at(-1)).toMatchObject({ role: 'assistant', text: REVIEW_ROLLBACK_ENTRY, ok: false });
    expect(fixture.log.at(-1)).toMatchObject({ type: 'session_rolled_back', reason: 'hard_turn_limit', results: [{ ok: true, label: '好的' }] });
  });

  it('stops at 32 turns, compacting the conversation to a checkpoint at turn 16', async () => {
    let shot = 0;
    const fixture = agentFixture({
      script: [() => toolReply(['camera_create_shot', { index: (shot += 1) }])],
      workflowRequired: true,
      context: () => ({ shots: shot }),
    });
    await run(fixture);
    expect(fixture.requests).toHaveLength(32);
    expect(fixture.requests[15].messages).toHaveLength(2 + 15 * 2);
    const checkpoint = fixture.requests[16].messages;
    expect(checkpoint).toEqual([
      { role: 'system', content: 'SYSTEM' },
      { role: 'user', content: `${CHECKPOINT_MESSAGE}\n{"shots":16}` },
    ]);
    // The earlier messages are gone for the rest of the run.
    expect(fixture.requests[31].messages).toHaveLength(2 + 15 * 2);
    expect(fixture.entries.filter((entry) => entry.text === CHECKPOINT_PROGRESS)).toEqual([expect.objectContaining({ role: 'assistant' })]);
    expect(fixture.transactions.at(-1)).toBe(`rollback tx ${REVIEW_ROLLBACK_MESSAGE}`);
  });

  it('skips the third identical call until another call changes the project', async () => {
    const same = ['camera_create_shot', '{"target":"Paris"}'] as [string, string];
    const fixture = agentFixture({
      script: [toolReply(same, same, same), toolReply(['camera_delete_keyframe', '{"id":"k1"}'], same, same), textReply('done')],
      tools: { camera_create_shot: () => ({ ok: true, label: 'shot', stateChanged: false }) },
    });
    await run(fixture);
    const toolEntries = fixture.entries.filter((entry) => entry.role === 'tool').map((entry) => entry.text);
    expect(toolEntries).toEqual([
      'camera_create_shot: shot',
      'camera_create_shot: shot',
      `camera_create_shot: ${REPEATED_CALL_SKIPPED}`,
      'camera_delete_keyframe: camera_delete_keyframe done',
      'camera_create_shot: shot',
      'camera_create_shot: shot',
    ]);
    expect(fixture.executed).toHaveLength(5);
    expect(fixture.log.find((record) => record.type === 'tool_finished' && record.toolCallId === fixture.requests[1].messages[2].tool_calls?.[2].id)).toMatchObject({
      execution: { ok: false, label: REPEATED_CALL_SKIPPED, stateChanged: false },
    });
  });

  it('stalls on two successful reviews with the same blocking errors, and a clean review resets the count', async () => {
    const reviews = [review('b 缺少镜头', 'a 字幕过长'), review(), review('a 字幕过长', 'b 缺少镜头'), review('a 字幕过长', 'b 缺少镜头')];
    let index = 0;
    const fixture = agentFixture({
      script: [(_messages, turn) => toolReply(['production_review_project', { turn }])],
      tools: { production_review_project: () => reviews[index++]() },
      workflowRequired: true,
    });
    const failure = run(fixture);
    await expect(failure).rejects.toThrow(`${WORKFLOW_STALLED_PREFIX}a 字幕过长；b 缺少镜头`);
    expect(index).toBe(4);
    expect(fixture.transactions.at(-1)).toBe(`rollback tx ${FAILURE_ROLLBACK_MESSAGE}`);
    expect(fixture.log.at(-1)).toMatchObject({ type: 'session_failed', committed: false, error: { name: 'Error' } });
  });

  it('rolls back on a failed chat request and records the failure', async () => {
    const fixture = agentFixture({
      script: [
        toolReply(['camera_create_shot']),
        () => {
          throw new Error('Your session has expired');
        },
      ],
    });
    await expect(run(fixture)).rejects.toThrow('Your session has expired');
    expect(fixture.transactions).toEqual(['begin AI 制作：飞越巴黎并加标题', `rollback tx ${FAILURE_ROLLBACK_MESSAGE}`]);
    expect(logTypes(fixture).slice(-1)).toEqual(['session_failed']);
    expect(fixture.log.at(-1)?.error).toMatchObject({ message: 'Your session has expired' });
  });

  it('truncates a large tool result to a summary of its first 40 keys', async () => {
    const data = Object.fromEntries(Array.from({ length: 50 }, (_, index) => [`key${index}`, 'x'.repeat(400)]));
    const fixture = agentFixture({
      script: [toolReply(['project_inspect']), textReply('ok')],
      tools: { project_inspect: () => ({ ok: true, label: 'inspected', data, stateChanged: false }) },
    });
    await run(fixture);
    const tool = JSON.parse(fixture.requests[1].messages[3].content ?? '');
    expect(tool.ok).toBe(true);
    expect(tool.data.truncated).toBe(true);
    expect(tool.data.topLevelKeys).toHaveLength(40);
    expect(tool.data.topLevelKeys[39]).toBe('key39');
  });

  it('stops between tool calls: the rest of the turn is not run and the run rolls back', async () => {
    const controller = new AbortController();
    const fixture = agentFixture({
      script: [toolReply(['camera_create_shot'], ['screen_add_clip'])],
      tools: {
        camera_create_shot: () => {
          controller.abort();
          return { ok: true, label: 'shot', stateChanged: true };
        },
      },
    });
    await expect(run(fixture, { messages: [] }, 'x', controller.signal)).rejects.toBeInstanceOf(AgentStoppedError);
    expect(fixture.executed.map((call) => call.name)).toEqual(['camera_create_shot']);
    expect(fixture.transactions.at(-1)).toBe(`rollback tx ${STOP_ROLLBACK_MESSAGE}`);
    expect(fixture.log.at(-1)).toMatchObject({ type: 'session_failed', error: { name: 'AgentStoppedError' } });
  });

  /** Each call of the kept conversation with the label of its answer (none when unanswered). */
  const answers = (messages: AiChatMessage[]) =>
    messages
      .flatMap((message) => message.tool_calls ?? [])
      .map((call) => {
        const reply = messages.find((message) => message.role === 'tool' && message.tool_call_id === call.id);
        return [call.function.name, reply ? JSON.parse(reply.content ?? '').label : null];
      });

  /** A reply whose last call came without an id. */
  const lastWithoutId = (reply: AiChatMessage): AiChatMessage => ({
    ...reply,
    tool_calls: reply.tool_calls?.map((call, index, calls) => (index === calls.length - 1 ? { ...call, id: '' } : call)),
  });

  it.each([
    {
      name: 'a stop during a call answers the calls after it as stopped',
      script: [lastWithoutId(toolReply(['camera_create_shot'], ['screen_add_clip'], ['camera_smooth_timing']))],
      stopOn: 'camera_create_shot',
      expected: [
        ['camera_create_shot', 'camera_create_shot done'],
        ['screen_add_clip', TOOL_CALL_STOPPED],
        ['camera_smooth_timing', TOOL_CALL_STOPPED],
      ],
    },
    {
      name: 'a stalled review is answered with its result and the calls after it are skipped',
      script: [toolReply(['production_review_project', { turn: 0 }]), lastWithoutId(toolReply(['production_review_project', { turn: 1 }], ['camera_smooth_timing']))],
      stopOn: null,
      expected: [
        ['production_review_project', '核对未通过'],
        ['production_review_project', '核对未通过'],
        ['camera_smooth_timing', TOOL_CALL_SKIPPED],
      ],
    },
  ])('$name, so the kept conversation stays valid', async ({ script, stopOn, expected }) => {
    const controller = new AbortController();
    const fixture = agentFixture({
      script,
      tools: {
        production_review_project: review('a 字幕过长'),
        ...(stopOn ? { [stopOn]: () => (controller.abort(), { ok: true, label: `${stopOn} done`, stateChanged: true }) } : {}),
      },
      workflowRequired: true,
    });
    const history: AiHistory = { messages: [] };
    await expect(run(fixture, history, 'x', controller.signal)).rejects.toThrow();
    expect(answers(history.messages)).toEqual(expected);
    expect(history.messages.at(-1)?.role).toBe('tool');
  });

  it('refuses a tool the turn did not offer, in the registry form, without running it', async () => {
    const fixture = agentFixture({
      script: [toolReply(['production_set_stage', { stage: 'complete' }], ['teleport', { to: 'moon' }], ['finish', { summary: 'done' }]), textReply('ok')],
      offeredTools: ['project_inspect', 'production_define_brief'],
      registeredTools: ['project_inspect', 'production_define_brief', 'production_set_stage', 'finish'],
      workflowRequired: true,
    });
    const history: AiHistory = { messages: [] };
    await run(fixture, history);
    expect(fixture.executed).toEqual([]);
    // A name the registry does not know is unsupported, whatever the turn offered.
    expect(answers(history.messages)).toEqual([
      ['production_set_stage', 'production_set_stage is not available to AI in this turn'],
      ['teleport', 'Unsupported command: teleport'],
      ['finish', 'finish is not available to AI in this turn'],
    ]);
    expect(fixture.transactions.at(-1)).toBe(`rollback tx ${REVIEW_ROLLBACK_MESSAGE}`);
  });

  it('refuses to start while another edit transaction is open, before anything is sent', async () => {
    const fixture = agentFixture({ script: [textReply('x')] });
    fixture.deps.beginEditTransaction = () => {
      throw new Error('An edit transaction is already active');
    };
    await expect(run(fixture)).rejects.toThrow('An edit transaction is already active');
    expect(fixture.requests).toHaveLength(0);
  });
});
