/**
 * The new-discussion dialog, drawn by the application-wide provider (shell/AppDialogs.tsx):
 * step 1 the recipients by kind with search (and the class on the students tab), step 2 the
 * subject and the message. Opened for a direct recipient, it starts at step 2.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import { useDataAccess } from "../../core/dataAccess";
import { mapErrorForDisplay } from "../../core/errors";
import { useToast } from "../../core/toast";
import { useUnread } from "../../core/unread";
import { RECIPIENT_KIND, type Recipient, type RecipientChoice } from "../../core/records/messaging";
import { CheckIcon, CloseIcon, SpinnerIcon } from "../../shell/icons";
import type { ComposeOptions } from "../../ui/appDialogs";
import { Modal } from "../../ui/Modal";
import {
  classNames,
  findByName,
  firstTab,
  hasDetails,
  recipientDetails,
  recipientPayload,
  RECIPIENT_TABS,
  sameRecipient,
  shownTabs,
  toggleRecipient,
  visibleRecipients,
  type RecipientLists,
} from "./recipients";

type Selected = RecipientChoice & Partial<Recipient>;

const KINDS = RECIPIENT_TABS.map((t) => t.kind);

export function ComposeDialog({ options, onClose }: { options: ComposeOptions; onClose: () => void }) {
  const data = useDataAccess();
  const { showSuccess } = useToast();
  const { refreshUnread } = useUnread();
  const direct = options.directRecipient;
  const [step, setStep] = useState<1 | 2>(direct ? 2 : 1);
  const [lists, setLists] = useState<RecipientLists>({});
  const [tabs, setTabs] = useState<number[]>(KINDS);
  const [tab, setTab] = useState<number>(options.recipientKind ?? RECIPIENT_KIND.teacher);
  const [loading, setLoading] = useState(!direct);
  const [selected, setSelected] = useState<Selected[]>(direct ? [{ id: "", name: direct.name, kind: direct.kind }] : []);
  const [expanded, setExpanded] = useState<string | null>(null);
  const [classFilter, setClassFilter] = useState("");
  const [search, setSearch] = useState(options.prefillSearch ?? "");
  const [subject, setSubject] = useState("");
  const [message, setMessage] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");
  const listBox = useRef<HTMLUListElement>(null);
  const subjectField = useRef<HTMLInputElement>(null);
  // The subject takes the focus on the message step (after the dialog noted where the focus
  // was, so that it goes back there on closing).
  useEffect(() => {
    if (step === 2) subjectField.current?.focus();
  }, [step]);
  const fetchList = (kind: number) => data.fetchRecipients(kind).then((l) => (Array.isArray(l) ? l : []), () => [] as Recipient[]);

  // Each opening reads the recipients once.
  useEffect(() => {
    let live = true;
    if (direct) {
      void data.fetchRecipients(direct.kind).then(
        (list) => {
          const found = Array.isArray(list) ? findByName(list, direct.name) : undefined;
          if (live && found) setSelected([found]);
          if (live && Array.isArray(list)) setLists({ [direct.kind]: list });
        },
        () => {}, // the provisional recipient stays
      );
    } else {
      void Promise.all(KINDS.map(fetchList)).then((all) => {
        if (!live) return;
        const fetched: RecipientLists = Object.fromEntries(KINDS.map((k, i) => [k, all[i]]));
        const shown = shownTabs(fetched);
        setLists(fetched);
        setTabs(shown);
        setTab(firstTab(shown, options.recipientKind));
        setLoading(false);
      });
    }
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  function changeTab(kind: number) {
    setTab(kind);
    setExpanded(null);
    setClassFilter("");
    if (!lists[kind]) {
      setLoading(true);
      void fetchList(kind).then((list) => {
        setLists((l) => ({ ...l, [kind]: list }));
        setLoading(false);
      });
    }
  }

  const current = lists[tab] ?? [];
  const classes = useMemo(() => (tab === RECIPIENT_KIND.student ? classNames(current) : []), [tab, current]);
  const shown = useMemo(() => visibleRecipients(current, tab, search, classFilter), [current, tab, search, classFilter]);
  const canSend = subject.trim() !== "" && message.trim() !== "" && selected.length > 0 && !sending;

  async function send() {
    if (!canSend) return;
    setSending(true);
    setError("");
    try {
      await data.createDiscussion(subject.trim(), message.trim(), selected.map(recipientPayload));
      onClose();
      showSuccess("Message envoyé");
      // The new discussion shows in the list (the messaging screen follows this read).
      void refreshUnread();
    } catch (e) {
      setError(mapErrorForDisplay(e).message || "Erreur lors de l'envoi");
    } finally {
      setSending(false);
    }
  }

  const chips = (removable: boolean) => (
    <ul className="flex flex-wrap gap-1.5" aria-label="Destinataires choisis">
      {selected.map((r) => (
        <li key={r.kind + ":" + r.id + ":" + r.name} className="inline-flex items-center gap-1 rounded-full bg-indigo-100 px-2.5 py-0.5 text-sm text-indigo-900">
          {r.name}
          {removable && (
            <button type="button" aria-label={"Retirer " + r.name} className="rounded-full p-0.5 hover:bg-indigo-200" onClick={() => setSelected((s) => s.filter((x) => !sameRecipient(x, r)))}>
              <CloseIcon size={12} />
            </button>
          )}
        </li>
      ))}
    </ul>
  );

  const button = "rounded-md px-3 py-1.5 text-sm font-semibold";
  const footer =
    step === 1 ? (
      <>
        <button type="button" className={button + " border border-slate-300"} onClick={onClose}>Annuler</button>
        <button type="button" className={button + " bg-indigo-600 text-white disabled:bg-slate-300"} disabled={selected.length === 0} onClick={() => setStep(2)}>
          Suivant
        </button>
      </>
    ) : (
      <>
        {direct ? (
          <button type="button" className={button + " border border-slate-300"} onClick={onClose}>Annuler</button>
        ) : (
          <button type="button" className={button + " border border-slate-300"} onClick={() => setStep(1)}>Retour</button>
        )}
        <button type="button" className={button + " inline-flex items-center gap-2 bg-indigo-600 text-white disabled:bg-slate-300"} disabled={!canSend} onClick={() => void send()}>
          {sending && <SpinnerIcon size={14} aria-hidden="true" />}
          Envoyer
        </button>
      </>
    );

  return (
    <Modal open onClose={onClose} title="Nouvelle discussion" size="xl" className="md:max-w-2xl" footer={footer}>
      {!direct && (
        <ol className="mb-3 flex items-center gap-3 text-sm" aria-label="Étapes">
          {[
            [1, "Destinataires"],
            [2, "Message"],
          ].map(([n, label]) => (
            <li key={n} className={"flex items-center gap-1.5 " + (step === n ? "font-bold text-indigo-700" : "text-slate-500")} aria-current={step === n ? "step" : undefined}>
              <span className={"flex h-6 w-6 items-center justify-center rounded-full text-xs " + (step === n ? "bg-indigo-600 text-white" : "bg-slate-200 text-slate-700")}>
                {n === 1 && step === 2 ? <CheckIcon size={14} /> : n}
              </span>
              {label}
            </li>
          ))}
        </ol>
      )}

      {step === 1 ? (
        <div className="space-y-3">
          {selected.length > 0 && chips(true)}
          {tabs.length > 1 && (
            <div role="tablist" className="flex gap-1 border-b border-slate-200">
              {RECIPIENT_TABS.filter((t) => tabs.includes(t.kind)).map((t) => (
                <button key={t.kind} type="button" role="tab" aria-selected={tab === t.kind} onClick={() => changeTab(t.kind)}
                  className={"-mb-px border-b-2 px-3 py-1.5 text-sm font-semibold " + (tab === t.kind ? "border-indigo-600 text-indigo-700" : "border-transparent text-slate-600 hover:text-slate-900")}>
                  {t.label}
                </button>
              ))}
            </div>
          )}
          <div className="flex flex-wrap gap-2">
            {classes.length > 0 && (
              <select aria-label="Classe" value={classFilter} className="rounded-md border border-slate-300 px-2 py-1.5 text-sm"
                onChange={(e) => {
                  setClassFilter(e.target.value);
                  listBox.current?.scrollTo?.({ top: 0 });
                }}>
                <option value="">Toutes les classes</option>
                {classes.map((c) => <option key={c} value={c}>{c}</option>)}
              </select>
            )}
            <input type="search" value={search} onChange={(e) => setSearch(e.target.value)} placeholder="Rechercher..." aria-label="Rechercher un destinataire"
              className="min-w-0 flex-1 rounded-md border border-slate-300 px-3 py-1.5 text-sm" />
          </div>
          <ul ref={listBox} className="max-h-48 overflow-y-auto rounded-md border border-slate-200" aria-label="Destinataires">
            {loading ? (
              <li role="status" className="flex justify-center p-4"><SpinnerIcon size={22} className="text-indigo-600" aria-hidden="true" /><span className="sr-only">Chargement...</span></li>
            ) : shown.length === 0 ? (
              <li className="p-4 text-center text-sm text-slate-500">Aucun destinataire trouvé</li>
            ) : (
              shown.map((r) => {
                const on = selected.some((s) => sameRecipient(s, r));
                const key = r.kind + ":" + r.id;
                return (
                  <li key={key} className="border-b border-slate-100 last:border-0">
                    <div className="flex items-center">
                      <button type="button" role="checkbox" aria-checked={on} onClick={() => setSelected((s) => toggleRecipient(s, r))}
                        className="flex flex-1 items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-slate-50">
                        <span className={"flex h-4 w-4 items-center justify-center rounded border " + (on ? "border-indigo-600 bg-indigo-600 text-white" : "border-slate-400")}>
                          {on && <CheckIcon size={12} />}
                        </span>
                        <span className={on ? "font-bold text-indigo-700" : "text-slate-800"}>{r.name}</span>
                        {r.className && <span className="text-xs text-slate-500">{r.className}</span>}
                      </button>
                      {hasDetails(r) && (
                        <button type="button" aria-label="Détails" aria-expanded={expanded === key} onClick={() => setExpanded((e) => (e === key ? null : key))}
                          className="px-3 py-1.5 text-xs text-indigo-700 underline">
                          Détails
                        </button>
                      )}
                    </div>
                    {expanded === key && <p className="px-9 pb-2 text-xs text-slate-600">{recipientDetails(r)}</p>}
                  </li>
                );
              })
            )}
          </ul>
        </div>
      ) : (
        <div className="space-y-3">
          <div className="flex items-start gap-2 text-sm">
            <span className="pt-0.5 font-semibold text-slate-700">À :</span>
            {chips(false)}
          </div>
          <label className="block text-sm font-semibold text-slate-700">
            Objet
            <input ref={subjectField} value={subject} onChange={(e) => setSubject(e.target.value)} className="mt-1 w-full rounded-md border border-slate-300 px-3 py-1.5 font-normal" />
          </label>
          <textarea rows={8} value={message} onChange={(e) => setMessage(e.target.value)} placeholder="Votre message..." aria-label="Votre message"
            className="w-full rounded-md border border-slate-300 px-3 py-2 text-sm" />
          {error && <p role="alert" className="text-sm font-semibold text-red-700">{error}</p>}
        </div>
      )}
    </Modal>
  );
}
