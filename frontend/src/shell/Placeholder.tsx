/** Stands for a screen that is not available yet. */
export function Placeholder({ title }: { title: string }) {
  return (
    <div className="mx-auto max-w-2xl p-6">
      <h1 className="font-display text-2xl font-bold text-slate-900">{title}</h1>
      <p className="mt-2 text-slate-600">Cet écran sera bientôt disponible.</p>
    </div>
  );
}
