import { detectPlatform } from "../core/platform";

const platformLabel = {
  desktop: "Application de bureau",
  mobile: "Application mobile",
  web: "Version web",
} as const;

/** First screen until the sign-in form takes its place. */
export default function WelcomeScreen() {
  return (
    <main
      id="main-content"
      className="flex min-h-screen items-center justify-center bg-gradient-to-br from-indigo-50 via-slate-50 to-sky-50 p-6"
    >
      <section className="w-full max-w-md rounded-3xl border border-slate-200 bg-white p-8 text-center shadow-xl shadow-indigo-100/60">
        <img src="/logo-kavel.svg" alt="" width={72} height={72} className="mx-auto mb-5 h-18 w-18" />
        <h1 className="font-display text-4xl font-bold tracking-tight text-slate-900">Kavel</h1>
        <p className="mt-2 text-lg font-semibold text-slate-600">Client Pronote léger pour les enseignants</p>
        <p className="mt-6 text-slate-600">
          Bienvenue. La connexion à votre établissement sera bientôt disponible sur cet écran.
        </p>
        <p className="mt-8 text-xs font-medium uppercase tracking-wider text-slate-400">
          {platformLabel[detectPlatform()]}
        </p>
      </section>
    </main>
  );
}
