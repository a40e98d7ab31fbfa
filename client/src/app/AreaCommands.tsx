// The areas' commands, for as long as the cashier screen is there. The area
// runtimes live as long as the shell; services.ts starts and stops their work.
import { useMemo } from "react";
import { expensesOf } from "../backoffice/expenses";
import { heldOrderListOf } from "../sales/heldOrderList";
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
