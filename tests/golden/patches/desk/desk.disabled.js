frappe.Application = class Application {
	startup() {
		this.setup_frappe_vue();
		this.load_bootinfo();
		// this.show_update_available();
		this.show_notes();
	}
};
