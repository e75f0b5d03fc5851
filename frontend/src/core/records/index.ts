/** Every plain record the data access facade returns, in one import. */
export * from "./common";
export * from "./timetable";
export * from "./school";
export * from "./grades";
export * from "./bulletin";
export * from "./diary";
export * from "./attendance";
export * from "./messaging";
