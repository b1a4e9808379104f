// The masked prompt for a mailbox's new password. Unlike the text questions of
// the interface store the answer is never trimmed: a password is sent as typed.
import { shallowRef } from 'vue';

export interface PasswordQuestion {
  text: string;
  resolve: (answer: string | null) => void;
}

export function usePasswordPrompt() {
  // Shallow: a deep ref would hand back a proxy, never the question asked, and
  // an answered question would stay on screen.
  const question = shallowRef<PasswordQuestion | null>(null);

  /** Resolves to the text typed (possibly empty) on OK, or null on Cancel. */
  function ask(text: string): Promise<string | null> {
    // A second question counts the first as cancelled rather than leaving it waiting.
    question.value?.resolve(null);
    return new Promise((settle) => {
      const asked: PasswordQuestion = {
        text,
        resolve: (answer) => {
          if (question.value === asked) question.value = null;
          settle(answer);
        },
      };
      question.value = asked;
    });
  }

  return { question, ask };
}
