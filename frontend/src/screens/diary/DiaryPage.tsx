/**
 * "Cahier de textes" (/cahier-de-textes): the teacher's lessons of one school week as cards,
 * each with its published contents, and one inline editor at a time. Nothing typed is lost:
 * closing saves first (and stays open when the save fails), and anything else that would drop
 * the edits (another card, another week, another page or account, closing the window) asks.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { openOrSaveAttachment } from "../../core/attachments";
import { useAuthActions, useAuthSession } from "../../core/auth";
import { useDataAccess } from "../../core/dataAccess";
import { useSchoolTerms } from "../../core/listCache";
import { ChevronLeftIcon, ChevronRightIcon } from "../../shell/icons";
import { mapErrorForDisplay } from "../../core/errors";
import { composeDescription, decomposeDescription, newHomeworkDescription } from "../../core/diaryText";
import { paletteFor } from "../../ui/palette";
import { sanitizeRichText } from "../../ui/richText";
import { EntityLink, isInsideEntityMenu } from "../../ui/EntityMenu";
import { ErrorPanel } from "../../ui/ErrorPanel";
import { LoadingIndicator } from "../../ui/LoadingIndicator";
import { slideClass, SwipeContainer } from "../../ui/SwipeContainer";
import { useLeaveGuard } from "../../ui/useLeaveGuard";
import { WeekPicker } from "../../ui/WeekPicker";
import { DiaryEditor } from "./DiaryEditor";
import { addUpload, type DiaryTextRules } from "./editor";
import { isEditable, ResourceCard } from "./ResourceCard";
import type { SheetAttachment, WeekResource } from "./types";
import { useDiaryEditor } from "./useDiaryEditor";
import { addDays, dayHeading, initialMonday, isoDay, mondayOf, placeByDay, sameDay, weekLabel } from "./week";

/**
 * Presses that do not close the open editor: inside a dialog (or on its backdrop), in the week
 * header or its week picker (a change of week asks by itself), in an entity menu.
 */
const KEEPS_EDITOR = '[aria-modal="true"], .kavel-backdrop, [data-diary-week-header], [role="dialog"][aria-label="Choisir une semaine"]';

/** The shared diary text convention, as the editor uses it. */
const rules: DiaryTextRules = {
  compose: composeDescription,
  decompose: decomposeDescription,
  homeworkDescription: newHomeworkDescription,
};

export function DiaryPage() {
  const { activeProfileId } = useAuthSession();
  // Another account is another diary: nothing of this one is kept.
  return <DiaryScreen key={activeProfileId ?? "none"} />;
}

const headerButton =
  "inline-flex shrink-0 items-center gap-1 rounded-lg border border-slate-200 bg-white px-2.5 py-1.5 text-sm font-semibold text-slate-700 hover:bg-slate-50 focus-visible:outline focus-visible:outline-2 focus-visible:outline-indigo-600";

const UPLOAD_UNAVAILABLE = "L'ajout de fichiers n'est pas disponible dans l'application de bureau : joignez-les depuis Pronote.";

function DiaryScreen() {
  const data = useDataAccess();
  const { getToken } = useAuthActions();
  const [params, setParams] = useSearchParams();
  const [monday, setMonday] = useState(() => initialMonday(params.get("date"), new Date()));
  const [resources, setResources] = useState<WeekResource[]>([]);
  const [firstLoad, setFirstLoad] = useState(true);
  const [weekLoading, setWeekLoading] = useState(false);
  const [error, setError] = useState("");
  const [attempt, setAttempt] = useState(0);
  const [openId, setOpenId] = useState<string | undefined>();
  const [refresh, setRefresh] = useState(0);
  const [slide, setSlide] = useState<"left" | "right" | null>(null);
  // The terms feed the week picker; without them it has no term chips.
  const periods = useSchoolTerms();
  const deepLink = useRef(params.get("edit") === "true" ? params.get("courseId") : null);
  const cards = useRef(new Map<string, HTMLElement | null>());
  const nextId = useRef(-1000);
  const takeId = useCallback(() => nextId.current--, []);

  const open = resources.find((r) => r.id === openId);
  const target = useMemo(
    () => (open && open.courseId && open.weekNumber ? { courseId: open.courseId, weekNumber: open.weekNumber } : undefined),
    [open],
  );
  const onSaved = useCallback(() => setRefresh((n) => n + 1), []);
  const editor = useDiaryEditor(data, target, rules, takeId, onSaved);
  const guard = useLeaveGuard({ dirty: editor.edits.dirty, save: editor.saveIfDirty });

  // Removing an attachment is saved at once.
  const [saveRequested, setSaveRequested] = useState(false);
  useEffect(() => {
    if (!saveRequested || !editor.edits.dirty) return;
    setSaveRequested(false);
    void editor.saveIfDirty();
  }, [saveRequested, editor]);

  // The address always names the Monday shown.
  const mondayKey = isoDay(monday);
  useEffect(() => {
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        next.set("date", mondayKey);
        return next;
      },
      { replace: true },
    );
  }, [mondayKey, setParams]);

  useEffect(() => {
    let current = true;
    setError("");
    setWeekLoading(true);
    data
      .fetchWeekResources(mondayKey)
      .then((list) => current && setResources(Array.isArray(list) ? (list as WeekResource[]) : []))
      .catch((e) => current && setError(e instanceof Error && e.message ? mapErrorForDisplay(e).message : "Erreur de chargement"))
      .finally(() => {
        if (!current) return;
        setFirstLoad(false);
        setWeekLoading(false);
      });
    return () => {
      current = false;
    };
  }, [data, mondayKey, attempt]);

  // A lesson named by the address opens once, as soon as a loaded week holds it.
  useEffect(() => {
    const courseId = deepLink.current;
    if (!courseId) return;
    const found = resources.find((r) => r.courseId === courseId);
    if (!found) return;
    deepLink.current = null;
    setOpenId(found.id);
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        next.delete("courseId");
        next.delete("edit");
        return next;
      },
      { replace: true },
    );
    const timer = setTimeout(() => cards.current.get(found.id)?.scrollIntoView({ behavior: "smooth", block: "start" }), 300);
    return () => clearTimeout(timer);
  }, [resources, setParams]);

  /** Any change of week closes the editor, asking first when it holds unsaved edits. */
  const changeWeek = async (to: Date) => {
    if (sameDay(to, monday)) return;
    if (!(await guard.confirm())) return;
    setOpenId(undefined);
    setResources([]);
    setSlide(to.getTime() > monday.getTime() ? "right" : "left");
    setMonday(to);
  };
  const previousWeek = () => void changeWeek(addDays(monday, -7));
  const nextWeek = () => void changeWeek(addDays(monday, 7));

  /** Another card, or none: unsaved edits are asked about first. */
  const switchTo = useCallback(
    async (id: string | undefined) => {
      if (!(await guard.confirm())) return;
      setOpenId(id);
    },
    [guard],
  );

  const close = async () => {
    if (!(await editor.saveIfDirty())) return; // the error shows in the editor, which stays open
    setOpenId(undefined);
  };

  // A press outside the open card (and outside its dialogs) closes it, asking first when edits are pending.
  useEffect(() => {
    if (!openId) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (!target || !(target instanceof Element)) return;
      if (cards.current.get(openId)?.contains(target)) return;
      if (target.closest(KEEPS_EDITOR) || isInsideEntityMenu(target)) return;
      // A class link of another card opens its menu, not that card's editor.
      const other = target.closest("[aria-haspopup]") ? undefined : target.closest<HTMLElement>("[data-resource-id]")?.dataset.resourceId;
      void switchTo(other && other !== openId ? other : undefined);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [openId, switchTo]);

  const download = async (attachment: SheetAttachment) => {
    editor.setSaveError("");
    try {
      let url = "";
      if (data.native && attachment.kind !== 0) {
        // The sheet lists attachments without their address: the published resource has it.
        const published = open?.id && open.hasResource !== false ? await data.fetchResourceContent(open.id) : undefined;
        const files = ((published as { contents?: { files?: { id: string; name: string; url: string }[] }[] })?.contents ?? []).flatMap(
          (c) => c.files ?? [],
        );
        url = (files.find((f) => f.id === attachment.id) ?? files.find((f) => f.name === attachment.name))?.url ?? "";
        if (!url) throw new Error("Ce fichier n'est pas encore disponible au téléchargement : enregistrez puis réessayez.");
      }
      await openOrSaveAttachment({ ...attachment, url: url || attachment.name }, data.native, getToken);
    } catch (e) {
      editor.setSaveError(mapErrorForDisplay(e).message || "Erreur de téléchargement");
    }
  };

  // Browser build only: the desktop has no upload (the control explains why).
  const [uploading, setUploading] = useState(false);
  const upload = async (file: File) => {
    setUploading(true);
    editor.setSaveError("");
    try {
      const reply = await data.uploadDiaryAttachment(file);
      editor.setEdits((e) => addUpload(e, { uploadId: reply.uploadId, entityId: reply.entityId, name: reply.name, kind: 1 }));
      setSaveRequested(true);
    } catch (e) {
      editor.setSaveError(mapErrorForDisplay(e).message || "Erreur d'upload");
    } finally {
      setUploading(false);
    }
  };

  const today = new Date();
  const thisMonday = mondayOf(today);
  const days = placeByDay(monday, resources);

  return (
    <div className="flex h-full flex-col">
      <header data-diary-week-header="" className="flex items-center gap-1.5 border-b border-slate-200 bg-white px-3 py-2 sm:gap-2">
        <button type="button" className={headerButton} aria-label="Semaine précédente" title="Semaine précédente" onClick={previousWeek}>
          <ChevronLeftIcon size={18} aria-hidden="true" />
        </button>
        <WeekPicker selectedMonday={monday} periods={periods} onSelect={(picked) => void changeWeek(picked)} />
        <h2 className="min-w-0 text-sm font-semibold leading-tight text-slate-900 md:text-base">{weekLabel(monday)}</h2>
        {!sameDay(monday, thisMonday) && (
          <button type="button" onClick={() => void changeWeek(thisMonday)} className={headerButton}>
            Aujourd'hui
          </button>
        )}
        <button type="button" className={headerButton} aria-label="Semaine suivante" title="Semaine suivante" onClick={nextWeek}>
          <ChevronRightIcon size={18} aria-hidden="true" />
        </button>
      </header>
      <div className="flex-1 overflow-y-auto bg-slate-50 px-3 py-3">
        {firstLoad ? (
          <LoadingIndicator text="Chargement du cahier de textes..." className="h-full" />
        ) : error ? (
          <ErrorPanel error={{ message: error }} onRetry={() => setAttempt((n) => n + 1)} />
        ) : weekLoading ? (
          <LoadingIndicator text="Chargement du cahier de textes..." />
        ) : (
          <SwipeContainer onLeft={nextWeek} onRight={previousWeek}>
            <div key={mondayKey} className={"mx-auto max-w-4xl space-y-5 " + slideClass(slide)}>
              {days.map(({ day, items }) => {
                const isToday = sameDay(day, today);
                return (
                  <section key={isoDay(day)} aria-label={dayHeading(day)}>
                    <h2 className={`mb-2 flex items-center gap-2 text-sm font-semibold ${isToday ? "text-blue-700" : "text-slate-700"}`}>
                      <span className={`h-2 w-2 rounded-full ${isToday ? "bg-blue-600" : "bg-slate-400"}`} aria-hidden="true" />
                      {dayHeading(day)}
                      {isToday && <span className="rounded-full bg-blue-100 px-2 py-0.5 text-xs text-blue-700">Aujourd'hui</span>}
                    </h2>
                    {items.length === 0 ? (
                      <p className="pl-4 text-sm text-slate-500">Aucune seance</p>
                    ) : (
                      <div className="space-y-2">
                        {items.map((r) => (
                          <ResourceCard
                            key={r.id}
                            ref={(el) => {
                              cards.current.set(r.id, el);
                            }}
                            resource={r}
                            data={data}
                            open={r.id === openId}
                            refresh={r.id === openId ? refresh : 0}
                            color={paletteFor(paletteKey(r)).accent}
                            richText={sanitizeRichText}
                            groupLink={(groups) => <EntityLink entity={{ name: groups.join(", "), kind: "class" }} className="min-h-6" />}
                            onOpen={() => isEditable(r) && void switchTo(r.id)}
                            onClose={() => void close()}
                            editor={
                              r.id === openId ? (
                                <DiaryEditor
                                  sheet={editor.sheet}
                                  loading={editor.loading}
                                  loadError={editor.loadError}
                                  saveError={editor.saveError}
                                  saving={editor.saving}
                                  edits={editor.edits}
                                  setEdits={editor.setEdits}
                                  rules={rules}
                                  richText={sanitizeRichText}
                                  takeId={takeId}
                                  requestSave={() => setSaveRequested(true)}
                                  onSave={() => void editor.saveIfDirty()}
                                  onDownload={(a) => void download(a)}
                                  uploadUnavailable={data.native ? UPLOAD_UNAVAILABLE : undefined}
                                  uploading={uploading}
                                  onUpload={(f) => void upload(f)}
                                />
                              ) : null
                            }
                          />
                        ))}
                      </div>
                    )}
                  </section>
                );
              })}
            </div>
          </SwipeContainer>
        )}
      </div>
      {guard.dialog}
    </div>
  );
}

/** The colour of a card: the subject followed by its groups. */
function paletteKey(r: WeekResource): string {
  const subject = r.subject?.name ?? "";
  const groups = (r.groups ?? []).join(" ");
  const key = groups ? `${subject} ${groups}` : subject;
  return key.trim() || "default";
}
