import { expect, it } from "vitest";
import { createShell } from "./shellStore";

const turn = () => new Promise((r) => setTimeout(r, 5));

it("the product search never takes the focus from a dialog in front", async () => {
  const shell = createShell();
  const [search, gateField] = [document.createElement("input"), document.createElement("input")];
  document.body.append(search, gateField);
  shell.productSearch.current = search;
  shell.actions.openDialog("registerGate");
  gateField.focus();
  shell.actions.focusProductSearch();
  await turn();
  expect(document.activeElement).toBe(gateField);
  shell.actions.closeDialog("registerGate");
  shell.actions.focusProductSearch();
  await turn();
  expect(document.activeElement).toBe(search);
});
