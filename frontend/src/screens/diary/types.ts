// The class diary's records, as core/records gives them.
export type {
  AssignmentRecord as ResourceHomework,
  AttachmentChange,
  ContentChange,
  DiaryAttachment as SheetAttachment,
  DiaryContent,
  DiaryEntry,
  DiaryHomework,
  DiaryResource,
  DiarySaveRequest,
  DiarySheet,
  HomeworkChange,
  ResourceContent,
  UploadedFile,
  WeekResource,
} from "../../core/records";
