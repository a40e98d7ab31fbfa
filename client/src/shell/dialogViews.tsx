// The view of each dialog that exists: one entry per dialog. Order, backdrop
// and Escape behaviour are the rows of dialogs.ts.
import type { ComponentType } from "react";
import { RegisterGate } from "../backoffice/RegisterGate";
import { ConfirmLogout } from "./ConfirmLogout";
import type { DialogId } from "./dialogs";
import { SessionExpired } from "./SessionExpired";

export const dialogViews: Partial<Record<DialogId, ComponentType>> = {
  logoutConfirm: ConfirmLogout,
  registerGate: RegisterGate,
  sessionExpired: SessionExpired,
};

/** Drawn in front of everything, the notice included. */
export const overlayDialogs: ReadonlySet<DialogId> = new Set(["sessionExpired"]);
