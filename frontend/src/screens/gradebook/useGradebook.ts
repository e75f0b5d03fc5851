/**
 * What the gradebook shows: the class, period and service chosen (address, memory, lists),
 * the class's services and the grade page of the selection. A change of class or period
 * empties the services, the chosen service and the grade page before they are read again.
 */
import { useCallback, useMemo, useState } from "react";
import { useDataAccess } from "../../core/dataAccess";
import { useCommand } from "../../core/useCommand";
import { useClassPeriod, useSelectionInAddress } from "../../ui/useClassPeriod";

export function useGradebook() {
  const data = useDataAccess();
  const selection = useClassPeriod();
  const { classId, period } = selection;
  const [addressService] = useState(() => selection.startParams.get("service") || undefined);

  const services = useCommand(classId ? ["services", classId, period ?? null] : null, () =>
    data.fetchServices(classId!, period),
  );
  // The service picked by the teacher, for the class and period it was picked in.
  const [picked, setPicked] = useState<{ for: string; name: string } | null>(null);
  const servicesFor = JSON.stringify([classId, period]);
  const service = useMemo(() => {
    if (picked && picked.for === servicesFor) return picked.name;
    const list = services.data ?? [];
    return (list.find((s) => s.name === addressService) ?? list[0])?.name;
  }, [picked, servicesFor, services.data, addressService]);
  const chooseService = useCallback((name: string) => setPicked({ for: servicesFor, name }), [servicesFor]);

  const grades = useCommand(
    classId && service && services.status === "success" ? ["grades", classId, service, period ?? null] : null,
    () => data.fetchGrades(classId!, service, period),
  );

  useSelectionInAddress({ classId, service, period });

  const error = selection.classesError ?? services.error ?? grades.error;
  const retry = selection.classesError ? selection.reloadClasses : services.error ? services.reload : grades.reload;
  return {
    ...selection,
    services: services.data ?? [],
    servicesLoading: services.status === "loading",
    service,
    chooseService,
    page: grades.data,
    gradesLoading: grades.status === "loading",
    reloadGrades: grades.reload,
    setPage: grades.setData,
    error,
    retry,
  };
}
