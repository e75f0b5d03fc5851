/** Pieces shared by the steps of the login page: header, titles, error line, fields, frame. */
import { Suspense, useEffect, useRef, type ReactNode } from "react";
import { Link } from "react-router-dom";
import { deploymentConfig } from "../core/config";
import { DigitPad } from "./DigitPad";
import { CODE_LENGTH } from "./machine";

export function Header() {
  return (
    <div className="mb-6 text-center">
      <img src="/logo-kavel.svg" alt="" width={64} height={64} className="mx-auto mb-3 h-16 w-16" />
      <h1 className="font-display text-3xl font-bold tracking-tight text-slate-900">Kavel</h1>
      <p className="mt-1 text-sm font-semibold text-slate-600">Client Pronote léger pour les enseignants</p>
    </div>
  );
}

export function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p role="alert" className="my-3 rounded-lg bg-red-50 px-3 py-2 text-sm font-medium text-red-700">
      {text}
    </p>
  );
}

export function Title({ children, badge }: { children: ReactNode; badge?: string }) {
  return (
    <h2 className="mb-1 flex items-center justify-center gap-2 text-center text-xl font-bold text-slate-900">
      {children}
      {badge ? (
        <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">{badge}</span>
      ) : null}
    </h2>
  );
}

export const primaryButton =
  "w-full rounded-xl bg-blue-800 px-4 py-3 font-semibold text-white shadow transition hover:bg-blue-900 disabled:opacity-50";
export const secondaryButton =
  "w-full rounded-xl border border-slate-300 bg-white px-4 py-3 font-semibold text-slate-700 transition hover:bg-slate-50";
export const linkButton = "text-sm font-semibold text-blue-800 underline-offset-2 hover:underline";
export const fieldClass =
  "mt-1 w-full rounded-xl border border-slate-300 px-3 py-2.5 text-slate-900 focus:border-blue-700";

export function DotsField({ count, placeholder, label }: { count: number; placeholder: string; label: string }) {
  return (
    <input
      readOnly
      type="text"
      aria-label={label}
      placeholder={placeholder}
      value={"●".repeat(count)}
      className={`${fieldClass} mb-3 text-center text-2xl tracking-[0.5em] placeholder:text-base placeholder:tracking-normal`}
    />
  );
}

export function Spinner({ label }: { label?: string }) {
  return (
    <span
      className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-blue-800 border-t-transparent"
      role={label ? "status" : undefined}
      aria-label={label}
    />
  );
}

/** What the corner of the login page offers: the demonstration account, which waits while another sign-in runs. */
export interface DemoControl {
  busy: boolean;
  disabled: boolean;
  onDemo: () => void;
}

/** Solid backgrounds (not the translucent white over the gradient) keep the corner controls readable. */
const cornerControl =
  "rounded-full bg-blue-950 text-white shadow transition hover:bg-slate-900 [--kavel-focus-colour:#fff] disabled:opacity-60";

/** The page around the card: the demonstration button and the link to the accessibility settings. */
export function PageFrame({ children, demo, wide = false }: { children: ReactNode; demo?: DemoControl; wide?: boolean }) {
  return (
    <main
      id="main-content"
      tabIndex={-1}
      className="kavel-login-frame relative flex min-h-screen items-center justify-center overflow-hidden p-4 outline-none"
    >
      {[1, 2, 3, 4, 5].map((n) => (
        <span key={n} className={`kavel-login-shape kavel-login-shape-${n}`} aria-hidden="true" />
      ))}
      {demo && (
        <div className="absolute right-4 top-4 z-10 flex items-center gap-2">
          <button
            type="button"
            title="Connexion au compte demo"
            onClick={demo.onDemo}
            disabled={demo.busy || demo.disabled}
            className={`${cornerControl} px-4 py-2 text-sm font-semibold`}
          >
            {demo.busy ? "Connexion..." : "Demo"}
          </button>
          <Link
            to="/accessibility"
            title="Accessibilité"
            aria-label="Accessibilité"
            className={`${cornerControl} flex h-9 w-9 items-center justify-center`}
          >
            <svg viewBox="0 0 24 24" className="h-5 w-5" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
              <circle cx="12" cy="4" r="2" />
              <path d="M4 8l8 2 8-2M12 10v5m0 0l-4 6m4-6l4 6" />
            </svg>
          </Link>
        </div>
      )}
      <section
        className={`kavel-login-card relative z-10 w-full ${wide ? "max-w-2xl" : "max-w-md"} rounded-3xl bg-white p-7 shadow-2xl`}
      >
        {children}
      </section>
    </main>
  );
}

/** A page that needs no session (the accessibility settings) shown in the login page's frame. */
export function SignedOutFrame({ children }: { children: ReactNode }) {
  return (
    <PageFrame wide>
      <Suspense fallback={<Spinner label="Chargement..." />}>{children}</Suspense>
      <p className="mt-2 text-center">
        <Link to="/" className={linkButton}>
          Retour à la connexion
        </Link>
      </p>
    </PageFrame>
  );
}

/** Marks the "Besoin d'aide ?" button, where the focus goes back when the help panel closes. */
export const HELP_TRIGGER_ATTRIBUTE = "data-help-trigger";

/** Replaces the card's content, so it carries the page's level-one heading and takes the focus. */
export function HelpPanel({ onClose }: { onClose: () => void }) {
  const domain = deploymentConfig.pronoteHostingDomain;
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => heading.current?.focus(), []);
  return (
    <div>
      <h1 ref={heading} tabIndex={-1} className="mb-1 text-center text-xl font-bold text-slate-900">
        Trouver mon URL
      </h1>
      <div className="mt-4 space-y-4 text-sm text-slate-700">
        <section className="rounded-xl bg-slate-50 p-4">
          <h3 className="mb-1 font-bold text-slate-900">Numéro UAI</h3>
          <p>
            Le numéro UAI (7 chiffres + 1 lettre) identifie votre établissement. Exemple : <strong>0123456A</strong>.
          </p>
          <p className="mt-1">Votre direction ou votre rectorat peut vous le communiquer.</p>
        </section>
        <section className="rounded-xl bg-slate-50 p-4">
          <h3 className="mb-1 font-bold text-slate-900">URL complète</h3>
          <p>
            Connectez-vous à Pronote dans un navigateur : la barre d'adresse affiche une adresse du type{" "}
            <strong className="break-all rounded bg-white px-1 font-mono text-slate-900">https://0123456a.{domain}/pronote/</strong>.
          </p>
          <p className="mt-1">Collez-la directement dans le champ.</p>
        </section>
      </div>
      <button type="button" className={`${secondaryButton} mt-5`} onClick={onClose}>
        Retour
      </button>
    </div>
  );
}

export function MenuItem({
  children,
  onClick,
  danger,
  disabled,
}: {
  children: ReactNode;
  onClick: () => void;
  danger?: boolean;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      className={`block w-full px-4 py-2 text-left text-sm hover:bg-slate-50 disabled:cursor-not-allowed disabled:opacity-50 ${danger ? "text-red-700" : "text-slate-800"}`}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

/** The secret code field and its pad. */
export function CodeEntry({ code, onDigit, onErase }: { code: string; onDigit: (d: string) => void; onErase: () => void }) {
  return (
    <>
      <DotsField count={code.length} placeholder="Code à 4 chiffres" label="Code secret" />
      <DigitPad digits={code} onDigit={onDigit} onBackspace={onErase} maxLength={CODE_LENGTH} />
    </>
  );
}
