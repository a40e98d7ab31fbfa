// An earlier money call whose outcome is not known stands in the way of the
// next one: the cashier decides, knowing the store may already hold it.
import { maybeStoredText } from "../core/intents";
import { useShellActions, useShellState } from "./context";
import { defaultIntentAnswer } from "./shellStore";

export function IntentUnknown() {
  const actions = useShellActions();
  const question = useShellState((s) => s.intentQuestion);
  if (!question) return null;
  // Enter takes the safe answer: sending it again as it was, or looking first.
  const chosen = defaultIntentAnswer(question);
  return (
    <div className="card dialog" role="alertdialog" aria-modal="true" aria-labelledby="intent-unknown-title">
      <h2 id="intent-unknown-title">Transaksi sebelumnya belum pasti</h2>
      <p>{maybeStoredText}</p>
      <p className="muted">{question.what}</p>
      <div className="actions">
        <button
          type="button"
          data-intent-answer="cancel"
          autoFocus={chosen === "cancel"}
          onClick={() => actions.answerIntentQuestion("cancel")}
        >
          Batal (Esc)
        </button>
        {question.check && (
          <button
            type="button"
            data-intent-answer="check"
            className={chosen === "check" ? "primary" : undefined}
            autoFocus={chosen === "check"}
            onClick={() => actions.answerIntentQuestion("check")}
          >
            {question.check.label}
          </button>
        )}
        <button type="button" data-intent-answer="goOn" onClick={() => actions.answerIntentQuestion("goOn")}>
          Lanjutkan sebagai transaksi baru
        </button>
        {question.resend && (
          <button
            type="button"
            data-intent-answer="resend"
            className={chosen === "resend" ? "primary" : undefined}
            autoFocus={chosen === "resend"}
            onClick={() => actions.answerIntentQuestion("resend")}
          >
            Kirim ulang tanpa perubahan
          </button>
        )}
      </div>
    </div>
  );
}
