/**
 * One lesson of the week: its published contents (read once the card comes near the visible
 * area), its homework on demand, and, while open, the diary editor in place of the contents.
 */
import { forwardRef, useEffect, useRef, useState, type ReactNode } from "react";
import type { DataAccess } from "../../core/dataAccess";
import { AlertIcon, CheckIcon, ChevronRightIcon, CloseIcon, PaperclipIcon, PencilIcon } from "../../shell/icons";
import { cardCategoryLabel } from "./categories";
import type { ResourceContent, ResourceHomework, WeekResource } from "./types";
import { hoursRange } from "./week";

const errorText = (error: unknown) => (error instanceof Error && error.message ? error.message : "Erreur de chargement");

export const isEditable = (r: WeekResource) => Boolean(r.courseId) && Boolean(r.weekNumber);

/** "Salle " before the rooms unless the text already starts with the word. */
export function placeLine(r: Pick<WeekResource, "teachers" | "classrooms">): string {
  const teachers = (r.teachers ?? []).join(", ");
  let rooms = (r.classrooms ?? []).join(", ");
  if (rooms && !/^salle\b/i.test(rooms)) rooms = "Salle " + rooms;
  return [teachers, rooms].filter(Boolean).join(" · ");
}

export interface ResourceCardProps {
  resource: WeekResource;
  data: DataAccess;
  open: boolean;
  /** Raised by the page after a save: the contents are read again (also on closing the editor). */
  refresh: number;
  /** The palette colour of the lesson (subject and groups). */
  color: string;
  richText: (html: string) => string;
  groupLink: (groups: string[]) => ReactNode;
  onOpen(): void;
  onClose(): void;
  editor: ReactNode;
}

export const ResourceCard = forwardRef<HTMLElement, ResourceCardProps>(function ResourceCard(props, ref) {
  const { resource, data, open } = props;
  const local = useRef<HTMLElement | null>(null);
  const [visible, setVisible] = useState(false);
  const [contents, setContents] = useState<ResourceContent[]>(resource.contents ?? []);
  const [contentsLoading, setContentsLoading] = useState(false);
  const [contentsError, setContentsError] = useState("");
  const [haveAssignment, setHaveAssignment] = useState(resource.haveAssignment);
  const [homeworkOpen, setHomeworkOpen] = useState(false);
  const [homework, setHomework] = useState<ResourceHomework[] | undefined>();
  const [homeworkLoading, setHomeworkLoading] = useState(false);
  const [homeworkError, setHomeworkError] = useState("");

  useEffect(() => {
    const element = local.current;
    if (!element || visible) return;
    if (typeof IntersectionObserver === "undefined") return setVisible(true);
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setVisible(true), {
      rootMargin: "200px",
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [visible]);

  const canFetch = Boolean(resource.id) && resource.hasResource !== false;
  useEffect(() => {
    if (!visible || open || !canFetch) return;
    let current = true;
    setContentsLoading(true);
    setContentsError("");
    data
      .fetchResourceContent(resource.id)
      .then((r) => {
        if (!current) return;
        const read = r as { contents?: ResourceContent[]; haveAssignment?: boolean };
        setContents(read.contents ?? []);
        setHaveAssignment(read.haveAssignment);
        setHomework(undefined);
      })
      .catch((e) => current && setContentsError(errorText(e)))
      .finally(() => current && setContentsLoading(false));
    return () => {
      current = false;
    };
  }, [visible, open, canFetch, data, resource.id, props.refresh]);

  const toggleHomework = (event: React.MouseEvent) => {
    event.stopPropagation();
    const next = !homeworkOpen;
    setHomeworkOpen(next);
    if (!next || homework) return;
    setHomeworkLoading(true);
    setHomeworkError("");
    data
      .fetchResourceHomework(resource.id)
      .then((list) => setHomework((list as ResourceHomework[]) ?? []))
      .catch((e) => setHomeworkError(errorText(e)))
      .finally(() => setHomeworkLoading(false));
  };

  const editable = isEditable(resource);
  const place = placeLine(resource);
  return (
    <article
      ref={(el) => {
        local.current = el;
        if (typeof ref === "function") ref(el);
        else if (ref) ref.current = el;
      }}
      data-resource-id={resource.id}
      onClick={() => editable && !open && props.onOpen()}
      className={`rounded-lg border-l-4 bg-white p-3 shadow-sm transition ${open ? "shadow-md" : editable ? "cursor-pointer hover:bg-blue-50/60" : ""}`}
      style={{
        borderLeftColor: props.color,
        boxShadow: open ? `0 0 0 2px ${props.color}30` : undefined,
      }}
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h3 className="flex flex-wrap items-baseline gap-x-2 font-semibold text-slate-900">
            {editable && !open ? (
              // The keyboard's way to the editor: its click reaches the card, which opens it.
              <button type="button" title="Ouvrir l'editeur" className="text-left font-semibold hover:underline">
                {resource.subject?.name || "Sans matiere"}
              </button>
            ) : (
              resource.subject?.name || "Sans matiere"
            )}
            {(resource.groups ?? []).length > 0 && <span className="inline-flex items-center text-sm font-medium">{props.groupLink(resource.groups ?? [])}</span>}
          </h3>
          {place && <p className="truncate text-xs text-slate-600">{place}</p>}
        </div>
        <span className="shrink-0 text-sm tabular-nums text-slate-700">{hoursRange(resource.startDate, resource.endDate)}</span>
        {editable &&
          (open ? (
            <button
              type="button"
              aria-label="Fermer l'editeur"
              title="Fermer l'editeur"
              onClick={(e) => {
                e.stopPropagation();
                props.onClose();
              }}
              className="-m-1 flex h-8 w-8 items-center justify-center rounded-full text-slate-600 hover:bg-slate-100"
            >
              <CloseIcon size={18} />
            </button>
          ) : (
            <PencilIcon size={16} className="text-slate-400" />
          ))}
      </div>

      {open ? (
        props.editor
      ) : (
        <div className="mt-2 space-y-2">
          {contentsLoading && (
            <p role="status" className="text-sm text-slate-500">
              Chargement du contenu...
            </p>
          )}
          {contentsError && (
            <p className="text-sm text-red-700">
              <AlertIcon size={14} className="mr-1 inline" />
              {contentsError}
            </p>
          )}
          {contents.map((c) => (
            <div key={c.id} className="rounded-md bg-slate-50 p-2 text-sm">
              {cardCategoryLabel(c.category, c.categoryText) && (
                <span className="mr-2 inline-block rounded-full bg-slate-200 px-2 py-0.5 text-xs text-slate-700">
                  {cardCategoryLabel(c.category, c.categoryText)}
                </span>
              )}
              {c.title && <strong className="text-slate-900">{c.title}</strong>}
              <div className="text-slate-800" dangerouslySetInnerHTML={{ __html: props.richText(c.description ?? "") }} />
              {(c.files ?? []).length > 0 && (
                <div className="mt-1 flex flex-wrap gap-1">
                  {(c.files ?? []).map((f) => (
                    <span key={f.id || f.name} className="rounded-full bg-white px-2 py-0.5 text-xs text-slate-700 ring-1 ring-slate-200">
                      <PaperclipIcon size={12} className="mr-0.5 inline" />
                      {f.name}
                    </span>
                  ))}
                </div>
              )}
            </div>
          ))}
          {!contentsLoading && !contentsError && contents.length === 0 && <p className="text-sm italic text-slate-500">Aucun contenu</p>}
        </div>
      )}

      {haveAssignment && canFetch && (
        <div className="mt-2 border-t border-slate-100 pt-2">
          <button type="button" aria-expanded={homeworkOpen} onClick={toggleHomework} className="flex items-center gap-1 text-sm font-medium text-slate-700">
            Travail a faire <ChevronRightIcon size={14} className={homeworkOpen ? "-rotate-90" : "rotate-90"} />
          </button>
          {homeworkOpen && (
            <div className="mt-2 space-y-2" onClick={(e) => e.stopPropagation()}>
              {homeworkLoading && <p className="text-sm text-slate-500">Chargement...</p>}
              {homeworkError && <p className="text-sm text-red-700">{homeworkError}</p>}
              {homework && homework.length === 0 && <p className="text-sm text-slate-500">Aucun devoir</p>}
              {homework?.map((h) => (
                <div key={h.id} className="flex gap-2 rounded-md bg-slate-50 p-2 text-sm">
                  <span aria-hidden="true" className={h.done ? "text-green-600" : "text-slate-400"}>
                    {h.done ? <CheckIcon size={16} /> : "○"}
                  </span>
                  <div>
                    <p className="font-medium text-slate-800">Pour le {h.deadline}</p>
                    <div className="text-slate-800" dangerouslySetInnerHTML={{ __html: props.richText(h.description ?? "") }} />
                    {(h.attachments ?? []).map((a) => (
                      <span key={a.id || a.name} className="mr-1 rounded-full bg-white px-2 py-0.5 text-xs ring-1 ring-slate-200">
                        <PaperclipIcon size={12} className="mr-0.5 inline" />
                        {a.name}
                      </span>
                    ))}
                  </div>
                </div>
              ))}
            </div>
          )}
        </div>
      )}
    </article>
  );
});
