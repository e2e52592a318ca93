/**
 * What the account surfaces say when the cloud service cannot be used. The
 * service's address is this desktop's own setting (VISTAROAM_CLOUD_URL), so
 * these notes stand beside the text table rather than in it.
 */
export const CLOUD_SERVICE_NOTES: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  cloudServiceNotConfigured: {
    'zh-CN': '云服务未配置（VISTAROAM_CLOUD_URL 未设置），账号、反馈和在线功能不可用。',
    'zh-TW': '雲端服務未設定（VISTAROAM_CLOUD_URL 未設定），帳號、意見回饋和線上功能無法使用。',
    en: 'The cloud service is not configured (VISTAROAM_CLOUD_URL is not set): account, feedback and online features are unavailable.',
  },
  cloudServiceInsecure: {
    'zh-CN': '云服务地址必须使用 HTTPS（本机回环地址除外），已拒绝连接。',
    'zh-TW': '雲端服務位址必須使用 HTTPS（本機回環位址除外），已拒絕連線。',
    en: 'The cloud service address must use HTTPS (except a loopback address); it was refused.',
  },
  cloudServiceInvalid: {
    'zh-CN': '云服务地址无效，已拒绝连接。',
    'zh-TW': '雲端服務位址無效，已拒絕連線。',
    en: 'The cloud service address is not a valid web address; it was refused.',
  },
};

/** The note's text in the language, else in English; any other key goes to the text table. */
export function cloudText(t: (key: string) => string, language: string, key: string): string {
  const note = CLOUD_SERVICE_NOTES[key];
  if (!note) return t(key);
  return note[language] ?? note.en ?? key;
}
