// The areas' commands, for as long as the cashier screen is there. The area
// runtimes themselves live as long as the shell (nothing to stop).
import { useMemo } from "react";
import { expensesOf } from "../backoffice/expenses";
import { heldOrderListOf } from "../sales/heldOrderList";
import { offlineOf } from "../sales/offline";
import { useCounter } from "../sales/useCounter";
import { usePayment } from "../sales/usePayment";
import { useCommands, useShellActions, useShellInstance } from "../shell/context";

export function AreaCommands() {
  const counter = useCounter();
  const actions = useShellActions();
  const payment = usePayment();
  const shell = useShellInstance();
  const expenses = expensesOf(shell);
  const held = heldOrderListOf(shell);
  // The outbox is sent whenever the store answers, for as long as the shell lives.
  offlineOf(shell);
  useCommands(
    useMemo(
      () => ({
        ...counter.commands(),
        ...payment.commands(),
        ...held.commands(),
        "printer.open": () => actions.openDialog("printerDevice"),
        "expense.new": () => void expenses.start(),
        "expense.save": () => void expenses.save(),
        "expense.close": () => expenses.close(),
      }),
      [counter, payment, held, actions, expenses],
    ),
  );
  return null;
}
