// The feedback form's labels: each field's name and the text-table key it reads.

export const FEEDBACK_LABEL_KEYS = {
  title: 'feedbackTitle',
  hint: 'feedbackHint',
  close: 'close',
  category: 'feedbackCategory',
  categorySuggestion: 'feedbackCategorySuggestion',
  categoryBug: 'feedbackCategoryBug',
  categoryExperience: 'feedbackCategoryExperience',
  categoryOther: 'feedbackCategoryOther',
  subject: 'feedbackSubject',
  subjectPlaceholder: 'feedbackSubjectPlaceholder',
  content: 'feedbackContent',
  contentPlaceholder: 'feedbackContentPlaceholder',
  contact: 'feedbackContact',
  contactPlaceholder: 'feedbackContactPlaceholder',
  submit: 'feedbackSubmit',
} as const;

export type FeedbackLabels = Record<keyof typeof FEEDBACK_LABEL_KEYS, string>;
