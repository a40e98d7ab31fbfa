import { useEffect, useState } from "react";
import { failureText, invoke, isInsideHost } from "../core/host";

/** Start page until the sign-in view exists: shows that the host answers. */
export function StartPage() {
  const [version, setVersion] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  useEffect(() => {
    if (!isInsideHost()) return;
    invoke("app_version").then(setVersion, (failure: unknown) => setProblem(failureText(failure)));
  }, []);

  return (
    <main className="start">
      <h1>Sarivo POS</h1>
      <p>{version ? `Versi ${version}` : isInsideHost() ? "Memuat…" : "Mode pengembangan (di luar aplikasi)"}</p>
      {problem && <p role="alert">{problem}</p>}
    </main>
  );
}
