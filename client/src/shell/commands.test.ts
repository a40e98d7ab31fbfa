import { describe, expect, it } from "vitest";
import type { useCommands } from "./context";
import type { CommandName } from "./commands";

// Checked by the type checker (the test run only runs them): a command map
// or name that is no command's does not compile.
const register: typeof useCommands = () => undefined;

describe("command names", () => {
  it("a map built apart with a misspelt name is refused; a right one and a dialog's close pass", () => {
    const right = { "payment.open": () => undefined, "payment.close": () => undefined };
    const misspelt = { "payment.open": () => undefined, "paymnet.open": () => undefined };
    register(right);
    // @ts-expect-error "paymnet.open" is no command's name
    register(misspelt);
    const close: CommandName = "newExpense.close";
    // @ts-expect-error a dialog that does not exist has no close
    const noClose: CommandName = "noSuchDialog.close";
    expect([close, noClose]).toHaveLength(2);
  });
});
