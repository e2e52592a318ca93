// The assistant's fixed texts (Simplified Chinese, as the model and the
// production commands speak), and the texts of the run's stop control, which
// stand beside the text table in its three languages.

export const PRODUCE_LABEL_PREFIX = 'AI 制作：';
export const CHECKPOINT_MESSAGE =
  '执行检查点：这是当前工程的唯一可信状态。不要逐个搬运字幕或朗读片段；严格使用制作阶段高层命令继续，核对通过后调用 finish。';
export const CHECKPOINT_PROGRESS = '正在继续完成制作与核对（16/32）…';
export const REPEATED_CALL_SKIPPED = '检测到重复命令，已跳过；请重新检查工程状态并调整参数';
export const WORKFLOW_STALLED_PREFIX = 'WORKFLOW_STALLED: 连续两次核对得到相同阻断问题，已停止并回滚本轮制作：';
export const REVIEW_ROLLBACK_MESSAGE = 'AI 制作未通过最终核对，已回滚本轮修改';
export const REVIEW_ROLLBACK_STATUS = 'AI 制作未能通过最终核对，本轮零散修改已回滚';
export const REVIEW_ROLLBACK_ENTRY =
  '制作流水线未能在限定轮次内通过核对，本轮修改已经回滚。请查看最后一个高层工具错误，不会保留半成品时间轴。';
export const FAILURE_ROLLBACK_MESSAGE = 'AI 制作失败，已回滚本轮修改';
export const AGENT_FINISHED = 'agent finished';
/** The answers to the calls of a turn that ended before they ran, so the kept conversation stays whole. */
export const TOOL_CALL_STOPPED = 'stopped: 用户已停止本轮制作，此命令未执行';
export const TOOL_CALL_SKIPPED = 'skipped: 本轮制作已中止，此命令未执行';
export const TOOL_RESULT_TRUNCATED_REASON = '工具结果过大，已省略详细内容。使用 project_inspect 或领域检查命令读取所需状态。';

const STOP_TEXTS: Readonly<Record<StopTextKey, Readonly<Record<string, string>>>> = {
  aiStop: { 'zh-CN': '停止', 'zh-TW': '停止', en: 'Stop' },
  aiStopped: { 'zh-CN': '已停止本轮请求。', 'zh-TW': '已停止本輪請求。', en: 'The request was stopped.' },
  aiStoppedRolledBack: {
    'zh-CN': '已停止本轮制作，本轮修改已经回滚。',
    'zh-TW': '已停止本輪製作，本輪修改已經回復。',
    en: 'The run was stopped and its changes were rolled back.',
  },
};

/** The message of a produce run's rollback after a stop (shown in the status line). */
export const STOP_ROLLBACK_MESSAGE = 'AI 制作已停止，已回滚本轮修改';

/** A stop text in the language, else in English. */
export function stopText(language: string, key: StopTextKey): string {
  const texts = STOP_TEXTS[key];
  return texts[language] ?? texts.en;
}

export type StopTextKey = 'aiStop' | 'aiStopped' | 'aiStoppedRolledBack';
