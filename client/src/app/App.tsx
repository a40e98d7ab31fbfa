// The client: the shell with the areas' parts in it.
import { Shell } from "../shell/Shell";
import { appParts } from "./parts";

export function App() {
  return <Shell parts={appParts} />;
}
