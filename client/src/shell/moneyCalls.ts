// How an area sends a call that moves money or goods: through the intents,
// asking the cashier whenever an earlier attempt with an unknown outcome
// would otherwise be set aside in silence.
import type { Intent, IntentCall, IntentKind, IntentResult } from "../core/intents";
import type { Session } from "../core/session";
import type { Shell } from "./shellStore";

export interface MoneyCall<T = unknown> extends Omit<IntentCall<T>, "owner" | "earlier"> {
  /** An earlier attempt of this kind, in the cashier's words. */
  describe(stored: Intent): string;
  /** Where the cashier sees whether the store holds it. */
  check: { label: string; run(): void } | null;
  /** The outcome, once it is known (also when it comes after the question). */
  done(result: IntentResult<T>): void | Promise<void>;
  /** The screen's busy mark, around a send the cashier's answer to the question starts. */
  busy?<R>(work: () => Promise<R>): Promise<R>;
}

export const ownerUnknownText = "Data kasir belum dimuat dari toko. Tunggu sebentar lalu coba lagi.";

/** Sends the call; with an earlier unknown attempt standing in the way, asks first. */
export async function sendMoneyCall<T>(
  shell: Shell,
  call: MoneyCall<T>,
  earlier: "ask" | "resend" | "replace" = "ask",
): Promise<void> {
  // Bound now: a late answer settles under the cashier and host that sent it.
  const owner = shell.actions.intentOwner();
  if (owner === "") {
    if (shell.store.getState().session !== null) shell.actions.showNotice(ownerUnknownText);
    return;
  }
  const result = await shell.intents.run({ ...call, owner, earlier });
  if (result.status === "conflict") {
    const again = (how: "resend" | "replace") => {
      const send = () => sendMoneyCall(shell, call, how);
      void (call.busy ? call.busy(send) : send());
    };
    askAbout(shell, call, result.stored, { resend: () => again("resend"), goOn: () => again("replace") });
    return;
  }
  await call.done(result);
}

export type EarlierCall<T = unknown> = Omit<MoneyCall<T>, "subject" | "request">;

/**
 * Before the cashier drops an operation of this kind (a cleared or held
 * cart, a closed dialog): an earlier attempt whose outcome is not known is
 * asked about first. `proceed` runs when there is none (with null), when
 * that attempt, sent again, was stored (with null), or when the cashier goes
 * on knowingly (with the attempt: a dialog's is forgotten as it closes, a
 * cart's only when the cart is really cleared or held — `keepOnGoOn`).
 * Nothing runs while a request of this kind is on its way.
 */
export async function beforeAbandoning<T>(
  shell: Shell,
  kind: IntentKind,
  call: EarlierCall<T>,
  proceed: (passed: Intent | null) => void,
  options: { keepOnGoOn?: boolean } = {},
): Promise<void> {
  const owner = shell.actions.intentOwner();
  if (owner !== "" && shell.intents.inFlight(owner, kind)) return;
  const stored = owner === "" ? null : await shell.intents.stored(owner, kind);
  if (stored === null) {
    proceed(null);
    return;
  }
  askAbout(shell, call, stored, {
    resend: () =>
      void sendMoneyCall(
        shell,
        {
          ...call,
          subject: stored.subject,
          request: stored.request,
          async done(result) {
            await call.done(result);
            if (result.status === "success") proceed(null);
          },
        },
        "resend",
      ),
    goOn: () => {
      if (options.keepOnGoOn) {
        proceed(stored);
        return;
      }
      void shell.intents.abandon(stored).then(
        () => proceed(stored),
        () => shell.actions.showNotice("Gagal memperbarui catatan lokal transaksi."),
      );
    },
  });
}

function askAbout<T>(shell: Shell, call: EarlierCall<T>, stored: Intent, answers: { resend(): void; goOn(): void }): void {
  shell.actions.askAboutIntent({
    what: overtakenText(call.describe(stored), stored),
    check: call.check,
    ...answers,
    ...(stored.overtakenBy !== undefined ? { overtaken: true } : {}),
  });
}

/** An intent another cashier went past: its owner learns so before deciding. */
export function overtakenText(what: string, stored: Intent): string {
  return stored.overtakenBy === undefined
    ? what
    : `${what} · Kasir ${stored.overtakenBy} sudah melanjutkan transaksi lain dari keranjang ini`;
}

/** Whether a finished result answers the operation at hand (not an earlier one sent again). */
export function answersThis(result: IntentResult, subject: string): boolean {
  return "intent" in result && !result.earlier && result.intent.subject === subject;
}

/** The user part of an owner ("host::user"). */
export function ownerName(owner: string): string {
  return owner.slice(owner.lastIndexOf("::") + 2);
}

/** Runs a send with the session signed in now; without one nothing is sent. */
export function withSession<T>(shell: Shell, send: (session: Session) => Promise<T>): Promise<T> {
  const session = shell.store.getState().session;
  return session ? send(session) : Promise.reject(new Error("Sesi tidak tersedia. Silakan login kembali."));
}
